#pragma once

#include <string_view>

namespace vellowstrand {

// Rules for an agent's session id before it becomes an argument of the agent's own tool.

// True when the text holds a Unicode scalar that is neither a letter, mark or number (general
// categories L, M, N) nor "_", "-" or "."; ill-formed UTF-8 counts as unsafe. False for "".
bool containsUnsafeIdentifierCharacters(std::string_view text);

// Not empty, at most 256 grapheme clusters, and only safe scalars. Besides, it must not read as
// an option ("-" first) or as a path step (dots only), which the tool would act on as such.
bool isSafeSessionIdentifier(std::string_view text);

// 8-4-4-4-12 hexadecimal digits of either case joined by hyphens.
bool isUUIDText(std::string_view text);

}  // namespace vellowstrand
