#pragma once

#include <exception>
#include <string>

namespace vellowstrand {

// The user-visible description of a failure: what the error says of itself.
std::string describeError(const std::exception_ptr& error);

}  // namespace vellowstrand
