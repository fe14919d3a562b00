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

// bm25's weights of the title, project and text columns, as SQL arguments.
inline constexpr std::string_view rankWeights = "8.0, 4.0, 1.0";

// The documents of source ?1's active sessions that are not subagents', found through the
// sessions index without reading a document, as SQL for `rowid IN (...)`. The "+"s keep the
// sessions to the source's index: the index of active sessions that are not subagents would read
// every other source's sessions as well, most of the cost for a small source.
inline constexpr std::string_view sourceDocumentsQuery =
    "SELECT d.id FROM sessions c JOIN search_documents d ON d.session_id = c.id "
    "WHERE c.source = ?1 AND +c.archived_at IS NULL AND +c.is_subagent = 0";

// The full-text list ranked by one statement on one connection: at most 50 results, one per
// session, each the session's best hit among the first 250 hits that belong in the list.
std::vector<SearchResult> fullTextSearch(SQLiteConnection& connection, const std::string& matchExpression,
                                         std::string_view query, std::optional<SourceKind> source);

// One row of a list in the twelve columns every list statement selects; the snippet is cut
// around `query`.
SearchResult decodeSearchRow(const SQLiteStatement& row, std::string_view query);

}  // namespace vellowstrand
