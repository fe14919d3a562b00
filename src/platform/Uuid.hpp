#pragma once

#include <string>

namespace vellowstrand {

// A random (version 4) UUID in its standard text form, upper case: 8-4-4-4-12 hexadecimal digits.
std::string makeUUID();

}  // namespace vellowstrand
