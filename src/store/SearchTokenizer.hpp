#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellowstrand {

// Index text of a document: the lower-cased text, its identifier parts and the two-character
// pieces of its Chinese, Japanese and Korean runs, so that the unicode61 tokenizer finds them.
std::string makeSearchIndexText(std::string_view text);

// Terms of what the user typed, built by the same rules as the index text.
std::vector<std::string> makeSearchQueryTerms(std::string_view query);

// The FTS5 MATCH text for the query; absent when there are no terms.
std::optional<std::string> makeMatchExpression(std::string_view query);

}  // namespace vellowstrand
