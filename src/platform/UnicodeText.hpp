#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vellowstrand {

// Helpers over UTF-8 text where "characters" are user-perceived characters (grapheme clusters).

std::size_t graphemeCount(std::string_view text);

// The last `count` grapheme clusters of the text (all of it when it has fewer).
std::string lastGraphemes(std::string_view text, std::size_t count);

// Without the white space and line breaks at either end: Zs, Zl, Zp, U+0009-U+000D and U+0085.
std::string trimWhitespaceAndNewlines(std::string_view text);

}  // namespace vellowstrand
