#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/DomainTypes.hpp"
#include "store/SearchConnectionPool.hpp"
#include "store/SharedStatisticsRanking.hpp"
#include "store/SharedRecords.hpp"

namespace vellowstrand {

class SQLiteConnection;

// The full-text list of a search, ranked in parts: FTS5 computes bm25 for every match (about
// 1 µs each, most of a common word's search), and it honours a rowid range in the same
// statement. So the rowid space is cut into one range per connection (the caller's and the
// pool's); the phrases' documents are counted in every range at once for bm25's whole-table
// statistics, each range is ranked at once on its own connection with those statistics, and the
// ranked windows are merged by (score, rowid), the order of equal scores in one statement. The
// list is then built from the merged hits exactly as from one statement's. The list of a source
// with few sessions is ranked over that source's documents alone, in ranges of its own.
class ParallelRanking {
public:
    // When the phrases are in fewer documents than this, all together, the caller's connection
    // counts and ranks alone: one statement answers in a millisecond or two, about what waking
    // the pool's connections costs (at 500,000 documents, 8,000 kept lists of a few thousand
    // matches on one thread and made the median search a quarter slower).
    static constexpr std::int64_t defaultMinimumDocuments = 1000;

    ParallelRanking(SQLiteConnection& connection, SearchConnectionPool& pool, SearchConnectionPool::StopCondition stop,
                    std::int64_t minimumDocuments = defaultMinimumDocuments);

    // The list that fullTextSearch gives on the same database for the MATCH text of `phrases`
    // (makeMatchPhrases); nothing when the pool is empty or when a pool connection saw another
    // state of the index than the caller's (a write came in between).
    std::optional<std::vector<SearchResult>> search(const std::vector<std::string>& phrases, std::string_view query,
                                                    std::optional<SourceKind> source);

    // The rowids from `first` to `last`.
    struct RowidRange {
        std::int64_t first = 0;
        std::int64_t last = 0;
    };

private:
    // Each phrase's documents when they are fewer than the minimum all together, counted on the
    // caller's connection alone.
    std::optional<std::vector<std::int64_t>> fewPhraseDocuments(const std::vector<std::string>& phrases);
    std::vector<SearchResult> rank(const std::string& matchExpression, std::string_view query,
                                   std::optional<SourceKind> source, const std::vector<RowidRange>& ranges,
                                   SharedStatisticsRanking::Statistics statistics);

    SQLiteConnection& connection_;
    SearchConnectionPool& pool_;
    SearchConnectionPool::StopCondition stop_;
    std::int64_t minimumDocuments_;
};

}  // namespace vellowstrand
