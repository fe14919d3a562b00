#include "store/ParallelRanking.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <future>
#include <limits>

#include "store/BestHitPerSession.hpp"
#include "store/ReadSnapshot.hpp"
#include "store/SQLiteConnection.hpp"

namespace vellowstrand {

namespace {

constexpr std::int64_t noLimit = std::numeric_limits<std::int64_t>::max();

struct RankedHit {
    std::int64_t id = 0;
    double score = 0.0;
};

// One statement orders equal scores by rowid (the index's order, which the sorter keeps).
bool rankedBefore(const RankedHit& first, const RankedHit& second) {
    return first.score < second.score || (first.score == second.score && first.id < second.id);
}

struct RowidRange {
    std::int64_t first = 0;
    std::int64_t last = 0;
};

// Parameters: ?1 the MATCH text, ?2 LIMIT, ?3 OFFSET, ?4 and ?5 the range. The range stays a
// plain rowid constraint, so that FTS5 seeks to it in every doclist.
const std::string partStatement =
    "SELECT rowid, bm25(search_fts, 8.0, 4.0, 1.0) FROM search_fts "
    "WHERE search_fts MATCH ?1 AND rowid BETWEEN ?4 AND ?5 "
    "ORDER BY bm25(search_fts, 8.0, 4.0, 1.0), rowid LIMIT ?2 OFFSET ?3";

const std::string listedHitStatement = "SELECT sd.session_id, " + std::string(listedHitCondition) +
                                       " FROM search_documents sd LEFT JOIN sessions s ON s.id = sd.session_id "
                                       "WHERE sd.id = ?2";

// FTS5 rewrites this record (its list of segments) on every change to the index, so two
// connections that read the same one rank over the same index and statistics.
std::optional<Bytes> indexStructure(SQLiteConnection& connection) {
    auto statement = connection.prepare("SELECT block FROM search_fts_data WHERE id = 10");
    return statement.step() ? std::optional<Bytes>(statement.columnBlob(0)) : std::nullopt;
}

std::vector<RankedHit> rankWindow(SQLiteConnection& connection, const std::string& matchExpression,
                                  RowidRange range, std::int64_t limit, std::int64_t offset) {
    auto statement = connection.prepare(partStatement);
    statement.bind({matchExpression, limit, offset, range.first, range.last});
    std::vector<RankedHit> hits;
    while (statement.step()) {
        hits.push_back({statement.columnInt64(0), statement.columnDouble(1)});
    }
    return hits;
}

// The rowid space cut into `count` ranges of about the same width; the first and last are open
// ended, so that every rowid of the index falls in one whatever the documents table holds.
std::vector<RowidRange> rowidRanges(SQLiteConnection& connection, std::size_t count) {
    // Apart, each is one look at an end of the table; together they would scan it.
    auto statement = connection.prepare(
        "SELECT (SELECT min(id) FROM search_documents), (SELECT max(id) FROM search_documents)");
    statement.step();
    const std::int64_t lowest = statement.columnInt64(0);
    const std::int64_t span = std::max<std::int64_t>(statement.columnInt64(1) - lowest + 1, 1);
    const auto parts = static_cast<std::int64_t>(count);
    std::vector<RowidRange> ranges;
    std::int64_t first = std::numeric_limits<std::int64_t>::min();
    for (std::int64_t part = 1; part <= parts; ++part) {
        const std::int64_t next = lowest + (span / parts) * part + std::min(part, span % parts);
        const std::int64_t last = part == parts ? std::numeric_limits<std::int64_t>::max() : next - 1;
        ranges.push_back({first, last});
        first = next;
    }
    return ranges;
}

using WindowFetch = std::function<std::vector<RankedHit>(std::int64_t limit, std::int64_t offset)>;

// One part's hits in rank order, a window at a time; the next window is fetched when the merge
// reaches the end of a full one.
class PartHits {
public:
    PartHits(std::vector<RankedHit> first, std::int64_t window, WindowFetch fetch)
        : hits_(std::move(first)), window_(window), fetch_(std::move(fetch)) {}

    const RankedHit* head() {
        while (next_ == hits_.size()) {
            if (static_cast<std::int64_t>(hits_.size()) < window_) {
                return nullptr;
            }
            offset_ += window_;
            window_ *= BestHitPerSession::windowGrowth;
            hits_ = fetch_(window_, offset_);
            next_ = 0;
        }
        return &hits_[next_];
    }

    void pop() { ++next_; }

private:
    std::vector<RankedHit> hits_;
    std::size_t next_ = 0;
    std::int64_t offset_ = 0;
    std::int64_t window_;
    WindowFetch fetch_;
};

std::optional<RankedHit> nextMerged(std::vector<PartHits>& parts) {
    PartHits* best = nullptr;
    for (PartHits& part : parts) {
        const RankedHit* head = part.head();
        if (head != nullptr && (best == nullptr || rankedBefore(*head, *best->head()))) {
            best = &part;
        }
    }
    if (best == nullptr) {
        return std::nullopt;
    }
    const RankedHit hit = *best->head();
    best->pop();
    return hit;
}

// The pool's connections each hold a read transaction for the whole ranking, so that every
// window of a part comes from one state of the database; ends them whichever way it goes.
class PoolSnapshots {
public:
    explicit PoolSnapshots(SearchConnectionPool& pool, const SearchConnectionPool::StopCondition& stop) : pool_(pool) {
        for (std::size_t index = 0; index < pool_.size(); ++index) {
            structures_.push_back(pool_.perform(index, stop, [](SQLiteConnection& connection) {
                ReadSnapshot::begin(connection);
                return indexStructure(connection);
            }));
        }
    }

    ~PoolSnapshots() {
        for (std::size_t index = 0; index < pool_.size(); ++index) {
            // Not waited for: the connection's next job comes after this one.
            pool_.perform(index, [] { return false; }, [](SQLiteConnection& connection) {
                ReadSnapshot::end(connection);
                // A connection kept open must not stay in a transaction, or it would never see a
                // newer state of the database.
                if (sqlite3_get_autocommit(connection.handle()) == 0) {
                    sqlite3_exec(connection.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
                }
            });
        }
    }

    PoolSnapshots(const PoolSnapshots&) = delete;
    PoolSnapshots& operator=(const PoolSnapshots&) = delete;

    bool allSee(const std::optional<Bytes>& structure) {
        return std::all_of(structures_.begin(), structures_.end(),
                           [&](std::future<std::optional<Bytes>>& seen) { return seen.get() == structure; });
    }

private:
    SearchConnectionPool& pool_;
    std::vector<std::future<std::optional<Bytes>>> structures_;
};

// The merge of the parts of one ranking statement, and the list built from it.
class RankingParts {
public:
    RankingParts(SQLiteConnection& connection, SearchConnectionPool& pool, SearchConnectionPool::StopCondition stop,
                 std::vector<RowidRange> ranges, std::string matchExpression, std::optional<SourceKind> source)
        : connection_(connection),
          pool_(pool),
          stop_(std::move(stop)),
          ranges_(std::move(ranges)),
          matchExpression_(std::move(matchExpression)),
          source_(source) {}

    // The best hit of each session from the merged hits, or nothing when the first `maxHits` of
    // them did not complete the list.
    std::optional<std::vector<SearchResult>> list(std::string_view text, std::int64_t maxHits) {
        std::vector<PartHits> parts = start();
        BestHitPerSession list(connection_, text);
        auto listed = connection_.prepare(listedHitStatement);
        for (std::int64_t taken = 0; taken < maxHits; ++taken) {
            const auto hit = nextMerged(parts);
            if (!hit || !list.take(hit->id, hit->score, sessionIfListed(listed, hit->id))) {
                return std::move(list).results();
            }
        }
        return std::nullopt;
    }

private:
    // Every part's first window at once: the caller's connection ranks the first range while the
    // pool ranks the others.
    std::vector<PartHits> start() {
        const std::int64_t window = BestHitPerSession::firstWindow / static_cast<std::int64_t>(ranges_.size());
        std::vector<std::future<std::vector<RankedHit>>> pending;
        for (std::size_t part = 1; part < ranges_.size(); ++part) {
            pending.push_back(poolWindow(part, window, 0));
        }
        std::vector<PartHits> parts;
        parts.emplace_back(rankWindow(connection_, matchExpression_, ranges_[0], window, 0), window,
                           [this](std::int64_t limit, std::int64_t offset) {
                               return rankWindow(connection_, matchExpression_, ranges_[0], limit, offset);
                           });
        for (std::size_t part = 1; part < ranges_.size(); ++part) {
            parts.emplace_back(pending[part - 1].get(), window,
                               [this, part](std::int64_t limit, std::int64_t offset) {
                                   return poolWindow(part, limit, offset).get();
                               });
        }
        return parts;
    }

    std::future<std::vector<RankedHit>> poolWindow(std::size_t part, std::int64_t limit, std::int64_t offset) {
        return pool_.perform(part - 1, stop_,
                             [match = matchExpression_, range = ranges_[part], limit, offset](SQLiteConnection& connection) {
                                 return rankWindow(connection, match, range, limit, offset);
                             });
    }

    std::optional<std::string> sessionIfListed(SQLiteStatement& listed, std::int64_t documentID) const {
        listed.reset();
        listed.bind({sourceFilterValue(source_), documentID});
        if (!listed.step() || listed.columnInt64(1) == 0) {
            return std::nullopt;
        }
        return listed.columnText(0).value_or("");
    }

    SQLiteConnection& connection_;
    SearchConnectionPool& pool_;
    SearchConnectionPool::StopCondition stop_;
    std::vector<RowidRange> ranges_;
    std::string matchExpression_;
    std::optional<SourceKind> source_;
};

}  // namespace

ParallelRanking::ParallelRanking(SQLiteConnection& connection, SearchConnectionPool& pool,
                                 SearchConnectionPool::StopCondition stop, std::int64_t minimumMatches)
    : connection_(connection), pool_(pool), stop_(std::move(stop)), minimumMatches_(minimumMatches) {}

std::optional<std::vector<SearchResult>> ParallelRanking::search(const std::string& matchExpression,
                                                                 std::string_view query,
                                                                 std::optional<SourceKind> source,
                                                                 const SourceAlone& rankSourceAlone) {
    const ReadSnapshot snapshot(connection_);
    if (pool_.size() == 0 || !pays(matchExpression)) {
        return std::nullopt;
    }
    PoolSnapshots poolSnapshots(pool_, stop_);
    if (!poolSnapshots.allSee(indexStructure(connection_))) {
        return std::nullopt;
    }
    RankingParts parts(connection_, pool_, stop_, rowidRanges(connection_, pool_.size() + 1), matchExpression, source);
    // The same two steps as one statement: a source's list first from the first window of all
    // hits, then from its own documents.
    const std::int64_t hitsOfAllSources = source ? BestHitPerSession::firstWindow : noLimit;
    if (auto list = parts.list(query, hitsOfAllSources)) {
        return list;
    }
    return rankSourceAlone();
}

// Counting stops at the minimum: a common word's matches are not all walked twice.
bool ParallelRanking::pays(const std::string& matchExpression) {
    return connection_.scalarInt("SELECT count(*) FROM (SELECT 1 FROM search_fts WHERE search_fts MATCH ?1 LIMIT ?2)",
                                 {matchExpression, minimumMatches_}) >= minimumMatches_;
}

}  // namespace vellowstrand
