#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellowstrand {

// SQLite's unicode61 tokenizer splits only between letters and digits, so an identifier such as
// "camelCase" or a run of Chinese, Japanese or Korean text would stay one token. These functions
// add the identifier parts and two-character pieces on both sides: to the stored index text and
// to the terms of a query. Pure functions of text; they never fail.

// Splits at every character that the index's unicode61 tokenizer treats as a separator in all its
// scalars, unless it is one of the joiners "_", "/", ".", "-"; words keep their joiners.
std::vector<std::string> splitSearchWords(std::string_view text);

// Lower-cased camel-case parts of one piece: "getXMLResponse" gives get, xml, response.
std::vector<std::string> camelCaseParts(std::string_view piece);

// The words split again at the joiners and into camel-case parts, lower-cased; parts made only
// of Chinese, Japanese or Korean characters are left to the two-character pieces.
std::vector<std::string> identifierSubtokens(std::string_view text);

// The overlapping two-character pieces of every run of Chinese, Japanese or Korean characters.
std::vector<std::string> cjkBigrams(std::string_view text);

// First occurrence of each text, in order; canonically equivalent texts count as equal.
std::vector<std::string> uniqueTermsPreservingOrder(const std::vector<std::string>& terms);

// Index text of a document: the lower-cased text, its identifier parts and its two-character pieces.
std::string makeSearchIndexText(std::string_view text);

// Terms of what the user typed, built by the same rules as the index text. A term without any
// token character is left out: the index holds no token for it, so it could never match.
std::vector<std::string> makeSearchQueryTerms(std::string_view query);

// Every term as a quoted FTS5 phrase, in the order of the terms.
std::vector<std::string> makeMatchPhrases(std::string_view query);

// The FTS5 MATCH text of phrases: all of them, joined by AND.
std::string joinedMatchPhrases(const std::vector<std::string>& phrases);

// The FTS5 MATCH text of the query's phrases. Absent when there are no terms.
std::optional<std::string> makeMatchExpression(std::string_view query);

}  // namespace vellowstrand
