#pragma once

#include <string>
#include <string_view>

namespace vellowstrand {

// Decodes bytes as UTF-8, replacing each maximal ill-formed subpart with U+FFFD.
std::string repairUtf8(std::string_view bytes);

bool isValidUtf8(std::string_view bytes);

// The text with every control character (C0, DEL and C1) and every byte of ill-formed UTF-8
// written as "\xNN" per byte, so that printed to a terminal it shows and does nothing.
std::string visibleText(std::string_view bytes);

}  // namespace vellowstrand
