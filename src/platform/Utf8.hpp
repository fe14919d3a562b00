#pragma once

#include <string>
#include <string_view>

namespace vellowstrand {

// Decodes bytes as UTF-8, replacing each maximal ill-formed subpart with U+FFFD.
std::string repairUtf8(std::string_view bytes);

bool isValidUtf8(std::string_view bytes);

}  // namespace vellowstrand
