#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/DomainTypes.hpp"
#include "store/SearchConnectionPool.hpp"
#include "store/SharedRecords.hpp"

namespace vellowstrand {

class SQLiteConnection;

// The full-text list of a search with many matches, ranked in parts: FTS5 computes bm25 for
// every match (about 1 µs each, most of a common word's search), and it honours a rowid range in
// the same statement while taking bm25's statistics from the whole table. So the rowid space is
// cut into one range per connection (the caller's and the pool's), each range is ranked at once
// on its own connection, and the ranked windows are merged by (score, rowid), the order of equal
// scores in one statement. The list is then built from the merged hits exactly as from one
// statement's.
class ParallelRanking {
public:
    // Below this many matches one statement answers in a few milliseconds, less than the parts
    // cost to start.
    static constexpr std::int64_t defaultMinimumMatches = 8000;

    ParallelRanking(SQLiteConnection& connection, SearchConnectionPool& pool, SearchConnectionPool::StopCondition stop,
                    std::int64_t minimumMatches = defaultMinimumMatches);

    // The list of a source whose hits rank behind the first window of all hits, from its own
    // documents alone, on the caller's connection: they are few, and the parts' fixed cost (each
    // counts every phrase's matches in the whole table for bm25) would outweigh their gain.
    using SourceAlone = std::function<std::vector<SearchResult>()>;

    // The list that fullTextSearch gives on the same database; nothing when ranking
    // in parts does not pay (fewer matches than the minimum, or an empty pool) or when a pool
    // connection saw another state of the index than the caller's (a write came in between).
    std::optional<std::vector<SearchResult>> search(const std::string& matchExpression, std::string_view query,
                                                    std::optional<SourceKind> source,
                                                    const SourceAlone& rankSourceAlone);

private:
    bool pays(const std::string& matchExpression);

    SQLiteConnection& connection_;
    SearchConnectionPool& pool_;
    SearchConnectionPool::StopCondition stop_;
    std::int64_t minimumMatches_;
};

}  // namespace vellowstrand
