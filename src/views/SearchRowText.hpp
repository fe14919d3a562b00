#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "store/SharedRecords.hpp"

namespace vellowstrand {

// The texts of one result row, as plain functions of the result.

inline constexpr const char* archivedSnippetText = "Archived \u2014 content excluded from search index";
inline constexpr const char* emptySnippetText = "No text preview";

// The last activity as "yyyy-MM-dd HH:mm:ss" in the time zone current when the first row asked
// (one shared formatter for the process: later zone changes do not move the list's times).
std::optional<std::string> searchRowTimeText(const SearchResult& result);

// The archived notice, else the snippet when it is not empty, else "No text preview".
std::string searchRowSnippetLine(const SearchResult& result);

// "title, source, project" with "no project" when the result has none.
std::string searchRowAccessibilityLabel(const SearchResult& result);

// A run of characters to emphasise in the snippet line, counted in UTF-16 units so that the
// painter can use it as it stands.
struct EmphasisRange {
    int start = 0;
    int length = 0;
    bool operator==(const EmphasisRange&) const = default;
};

// Where the query stands in the snippet line, ignoring case and diacritics: the whole query when
// it occurs as one run of text, else the first occurrence of each of its words. None for the archived
// notice, an empty query or a snippet without a hit.
std::vector<EmphasisRange> snippetEmphasis(const SearchResult& result, const std::string& query);

}  // namespace vellowstrand
