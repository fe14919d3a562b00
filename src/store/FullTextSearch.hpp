#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/DomainTypes.hpp"
#include "store/SharedRecords.hpp"

namespace vellowstrand {

class SQLiteConnection;
class SQLiteStatement;

// The full-text list ranked by one statement on one connection: at most 50 results, one per
// session, each the session's best hit among the first 250 hits that belong in the list.
std::vector<SearchResult> fullTextSearch(SQLiteConnection& connection, const std::string& matchExpression,
                                         std::string_view query, std::optional<SourceKind> source);

// One row of a list in the twelve columns every list statement selects; the snippet is cut
// around `query`.
SearchResult decodeSearchRow(const SQLiteStatement& row, std::string_view query);

}  // namespace vellowstrand
