#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/DomainTypes.hpp"
#include "store/SearchConnectionPool.hpp"
#include "store/SharedRecords.hpp"

namespace vellowstrand {

class SQLiteConnection;

// The full-text list of a search, ranked in parts: FTS5 computes bm25 for every match (about
// 1 µs each, most of a common word's search), and it honours a rowid range in the same
// statement. So the rowid space is cut into one range per connection (the caller's and the
// pool's); the phrases' documents are counted in every range at once for bm25's whole-table
// statistics, each range is ranked at once on its own connection with those statistics, and the
// ranked windows are merged by (score, rowid), the order of equal scores in one statement. The
// list is then built from the merged hits exactly as from one statement's.
class ParallelRanking {
public:
    // When the phrases are in fewer documents than this, all together, the caller's connection
    // ranks alone (with the counted statistics): one statement answers in a few milliseconds,
    // less than the parts cost to start.
    static constexpr std::int64_t defaultMinimumDocuments = 8000;

    ParallelRanking(SQLiteConnection& connection, SearchConnectionPool& pool, SearchConnectionPool::StopCondition stop,
                    std::int64_t minimumDocuments = defaultMinimumDocuments);

    // The list that fullTextSearch gives on the same database for the MATCH text of `phrases`
    // (makeMatchPhrases); nothing when the pool is empty or when a pool connection saw another
    // state of the index than the caller's (a write came in between).
    std::optional<std::vector<SearchResult>> search(const std::vector<std::string>& phrases, std::string_view query,
                                                    std::optional<SourceKind> source);

private:
    SQLiteConnection& connection_;
    SearchConnectionPool& pool_;
    SearchConnectionPool::StopCondition stop_;
    std::int64_t minimumDocuments_;
};

}  // namespace vellowstrand
