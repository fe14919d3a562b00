#include "store/ParallelRanking.hpp"

#include <algorithm>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <type_traits>

#include "store/BestHitPerSession.hpp"
#include "store/FullTextSearch.hpp"
#include "store/ReadSnapshot.hpp"
#include "store/SQLiteConnection.hpp"
#include "store/SearchTokenizer.hpp"
#include "store/SharedStatisticsRanking.hpp"
#include "store/SourceDocuments.hpp"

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

using RowidRange = ParallelRanking::RowidRange;

constexpr RowidRange everyRowid{std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()};

// Parameters: ?1 the source whose documents alone are ranked, or NULL; ?2 the MATCH text, ?3
// LIMIT, ?4 OFFSET, ?5 and ?6 the range, ?7 the shared statistics, ?8 the source's documents where
// they were read once for every part. The range stays a plain rowid constraint, so that FTS5 seeks
// to it in every doclist.
std::string partStatement(std::string_view documentFilter) {
    return "SELECT rowid, vellowstrand_bm25(search_fts, ?7, " + std::string(rankWeights) +
           ") AS score FROM search_fts WHERE search_fts MATCH ?2 AND rowid BETWEEN ?5 AND ?6 " +
           std::string(documentFilter) + "ORDER BY score, rowid LIMIT ?3 OFFSET ?4";
}

const std::string everyDocumentStatement = partStatement("");
// The source's documents found by each part within its range, as in one statement.
const std::string sourceRangeStatement =
    partStatement("AND +rowid IN (" + std::string(sourceDocumentsQuery) + " AND d.id BETWEEN ?5 AND ?6) ");
const std::string readDocumentsStatement = partStatement("AND vellowstrand_source_document(rowid, ?8) ");

const std::string listedHitStatement = "SELECT sd.session_id, " + std::string(listedHitCondition) +
                                       " FROM search_documents sd LEFT JOIN sessions s ON s.id = sd.session_id "
                                       "WHERE sd.id = ?2";

// FTS5 rewrites this record (its list of segments) on every change to the index, so two
// connections that read the same one rank over the same index and statistics. A change to the
// sessions alone (one that neither adds nor removes a document) goes unseen: for that one search,
// a source's own documents can then differ between the parts that find them.
std::optional<Bytes> indexStructure(SQLiteConnection& connection) {
    auto statement = connection.prepare("SELECT block FROM search_fts_data WHERE id = 10");
    return statement.step() ? std::optional<Bytes>(statement.columnBlob(0)) : std::nullopt;
}

// What every part of one ranking shares: the query, its statistics, and the source whose
// documents alone are ranked (none: every document), with those documents when they were read
// once for every part. The pointers are shared with the pool's jobs, which can outlive a ranking
// that failed.
struct PartQuery {
    std::string matchExpression;
    std::shared_ptr<const SharedStatisticsRanking::Statistics> statistics;
    std::optional<SourceKind> sourceAlone;
    std::shared_ptr<const SourceDocuments> readDocuments;
};

const std::string& partStatement(const PartQuery& query) {
    if (query.readDocuments) {
        return readDocumentsStatement;
    }
    return query.sourceAlone ? sourceRangeStatement : everyDocumentStatement;
}

std::vector<RankedHit> rankWindow(SQLiteConnection& connection, const PartQuery& query, RowidRange range,
                                  std::int64_t limit, std::int64_t offset) {
    auto statement = connection.prepare(partStatement(query));
    statement.bind({sourceFilterValue(query.sourceAlone), query.matchExpression, limit, offset, range.first, range.last});
    SharedStatisticsRanking::bind(statement, 7, *query.statistics);
    if (query.readDocuments) {
        SourceDocuments::bind(statement, 8, *query.readDocuments);
    }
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
    // Unsigned, so that no rowid, however far apart from the others, overflows the arithmetic.
    const auto lowest = static_cast<std::uint64_t>(statement.columnInt64(0));
    const std::uint64_t distance = static_cast<std::uint64_t>(statement.columnInt64(1)) - lowest;
    const std::uint64_t parts = count;
    std::vector<RowidRange> ranges;
    std::int64_t first = std::numeric_limits<std::int64_t>::min();
    for (std::uint64_t part = 1; part < parts; ++part) {
        const std::uint64_t offset = (distance / parts) * part + std::min(part, distance % parts);
        const auto last = static_cast<std::int64_t>(lowest + offset);
        ranges.push_back({first, last});
        first = last + 1;
    }
    ranges.push_back({first, std::numeric_limits<std::int64_t>::max()});
    return ranges;
}

// The documents cut into at most `count` ranges of about as many documents each.
std::vector<RowidRange> documentRanges(const std::vector<std::int64_t>& ids, std::size_t count) {
    std::vector<RowidRange> ranges;
    for (std::size_t part = 0; part < count; ++part) {
        const std::size_t begin = ids.size() * part / count;
        const std::size_t end = ids.size() * (part + 1) / count;
        if (begin < end) {
            ranges.push_back({ids[begin], ids[end - 1]});
        }
    }
    return ranges;
}

// A source is small when it holds less than a tenth of the sessions: then reading its documents
// costs less than walking other sources' hits one by one. Ranked alone, a source with a sixth of
// the sessions answered slower than from all hits.
constexpr std::int64_t smallSourceShare = 10;

bool isSmallSource(SQLiteConnection& connection, SourceKind source) {
    // Both counts read an index alone.
    auto statement = connection.prepare(
        "SELECT (SELECT count(*) FROM sessions WHERE source = ?1), (SELECT count(*) FROM sessions)");
    statement.bind({sourceFilterValue(source)});
    statement.step();
    return statement.columnInt64(0) * smallSourceShare < statement.columnInt64(1);
}

// job(connection, range) for every range at once: the first on the caller's connection, each
// other on a connection of the pool. The pool's jobs hold copies of what they use, since a failed
// part leaves them running.
template <typename Job>
auto inEveryPart(SQLiteConnection& connection, SearchConnectionPool& pool,
                 const SearchConnectionPool::StopCondition& stop, const std::vector<RowidRange>& ranges,
                 const Job& job) {
    using Result = std::invoke_result_t<const Job&, SQLiteConnection&, RowidRange>;
    std::vector<std::future<Result>> pending;
    for (std::size_t part = 1; part < ranges.size(); ++part) {
        pending.push_back(pool.perform(part - 1, stop, [job, range = ranges[part]](SQLiteConnection& poolConnection) {
            return job(poolConnection, range);
        }));
    }
    std::vector<Result> results;
    results.push_back(job(connection, ranges.front()));
    for (auto& result : pending) {
        results.push_back(result.get());
    }
    return results;
}

// The documents of each phrase, summed over the parts' counts.
std::vector<std::int64_t> phraseDocuments(SQLiteConnection& connection, SearchConnectionPool& pool,
                                          const SearchConnectionPool::StopCondition& stop,
                                          const std::vector<RowidRange>& ranges, const std::vector<std::string>& phrases) {
    const auto counts = inEveryPart(connection, pool, stop, ranges, [phrases](SQLiteConnection& part, RowidRange range) {
        std::vector<std::int64_t> documents;
        for (const std::string& phrase : phrases) {
            documents.push_back(SharedStatisticsRanking::phraseDocuments(part, phrase, range.first, range.last, noLimit));
        }
        return documents;
    });
    std::vector<std::int64_t> total(phrases.size(), 0);
    for (const auto& part : counts) {
        std::transform(total.begin(), total.end(), part.begin(), total.begin(), std::plus<>());
    }
    return total;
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
            pool_.perform(index, [] { return false; }, [](SQLiteConnection& connection) { ReadSnapshot::end(connection); });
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
                 std::vector<RowidRange> ranges, PartQuery query, std::optional<SourceKind> listedSource)
        : connection_(connection),
          pool_(pool),
          stop_(std::move(stop)),
          ranges_(std::move(ranges)),
          query_(std::move(query)),
          listedSource_(listedSource) {}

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
    // Every part's first window at once. Each part ranks a whole first window, so that the merge
    // of the first windows holds the first window of one statement however the best hits fall in
    // the ranges.
    std::vector<PartHits> start() {
        const std::int64_t window = BestHitPerSession::firstWindow;
        auto firstWindows = inEveryPart(connection_, pool_, stop_, ranges_,
                                        [query = query_](SQLiteConnection& part, RowidRange range) {
                                            return rankWindow(part, query, range, BestHitPerSession::firstWindow, 0);
                                        });
        std::vector<PartHits> parts;
        for (std::size_t part = 0; part < ranges_.size(); ++part) {
            parts.emplace_back(std::move(firstWindows[part]), window, [this, part](std::int64_t limit, std::int64_t offset) {
                return laterWindow(part, limit, offset);
            });
        }
        return parts;
    }

    std::vector<RankedHit> laterWindow(std::size_t part, std::int64_t limit, std::int64_t offset) {
        if (part == 0) {
            return rankWindow(connection_, query_, ranges_[0], limit, offset);
        }
        return pool_
            .perform(part - 1, stop_,
                     [query = query_, range = ranges_[part], limit, offset](SQLiteConnection& connection) {
                         return rankWindow(connection, query, range, limit, offset);
                     })
            .get();
    }

    std::optional<std::string> sessionIfListed(SQLiteStatement& listed, std::int64_t documentID) const {
        listed.reset();
        listed.bind({sourceFilterValue(listedSource_), documentID});
        if (!listed.step() || listed.columnInt64(1) == 0) {
            return std::nullopt;
        }
        return listed.columnText(0).value_or("");
    }

    SQLiteConnection& connection_;
    SearchConnectionPool& pool_;
    SearchConnectionPool::StopCondition stop_;
    std::vector<RowidRange> ranges_;
    PartQuery query_;
    std::optional<SourceKind> listedSource_;
};

// The list of one source from its own documents alone, ranked in `ranges`.
std::vector<SearchResult> sourceAloneList(SQLiteConnection& connection, SearchConnectionPool& pool,
                                          const SearchConnectionPool::StopCondition& stop,
                                          const std::vector<RowidRange>& ranges, PartQuery query, std::string_view text,
                                          SourceKind source) {
    query.sourceAlone = source;
    RankingParts list(connection, pool, stop, ranges, std::move(query), source);
    return list.list(text, noLimit).value();
}

// The list of a small source: its documents read once on the caller's connection, ranked in up to
// `parts` ranges of as many documents each. Ranges cut over every rowid would leave all parts but
// one idle when the source's documents lie together (one import after another).
std::vector<SearchResult> smallSourceList(SQLiteConnection& connection, SearchConnectionPool& pool,
                                          const SearchConnectionPool::StopCondition& stop, std::size_t parts,
                                          PartQuery query, std::string_view text, SourceKind source) {
    query.readDocuments = std::make_shared<const SourceDocuments>(SourceDocuments::read(connection, source));
    const auto ranges = documentRanges(query.readDocuments->ids(), parts);
    if (ranges.empty()) {
        return {};
    }
    return sourceAloneList(connection, pool, stop, ranges, std::move(query), text, source);
}

PartQuery everyDocument(const std::string& matchExpression, SharedStatisticsRanking::Statistics statistics) {
    return {matchExpression, std::make_shared<const SharedStatisticsRanking::Statistics>(std::move(statistics)),
            std::nullopt, nullptr};
}

}  // namespace

ParallelRanking::ParallelRanking(SQLiteConnection& connection, SearchConnectionPool& pool,
                                 SearchConnectionPool::StopCondition stop, std::int64_t minimumDocuments)
    : connection_(connection), pool_(pool), stop_(std::move(stop)), minimumDocuments_(minimumDocuments) {}

std::optional<std::vector<SearchResult>> ParallelRanking::search(const std::vector<std::string>& phrases,
                                                                 std::string_view query,
                                                                 std::optional<SourceKind> source) {
    const ReadSnapshot snapshot(connection_);
    if (pool_.size() == 0) {
        return std::nullopt;
    }
    // An interrupt that comes between two of this connection's statements is forgotten; the
    // condition is asked again and again.
    const SearchConnectionPool::StopWatch watch(connection_, stop_);
    const std::string matchExpression = joinedMatchPhrases(phrases);
    SharedStatisticsRanking::registerFunctions(connection_);
    SourceDocuments::registerFunction(connection_);
    const auto totals = SharedStatisticsRanking::tableTotals(connection_, matchExpression);
    if (!totals) {
        return std::vector<SearchResult>{};
    }
    if (const auto documents = fewPhraseDocuments(phrases)) {
        return rank(matchExpression, query, source, {everyRowid},
                    SharedStatisticsRanking::Statistics(*totals, *documents));
    }
    PoolSnapshots poolSnapshots(pool_, stop_);
    if (!poolSnapshots.allSee(indexStructure(connection_))) {
        return std::nullopt;
    }
    const auto ranges = rowidRanges(connection_, pool_.size() + 1);
    SharedStatisticsRanking::Statistics statistics(*totals, phraseDocuments(connection_, pool_, stop_, ranges, phrases));
    if (source && isSmallSource(connection_, *source)) {
        // Its hits mostly rank behind thousands of others', each looked up one by one before the
        // source's documents are ranked alone all the same; ranked alone at once, the list is the same.
        return smallSourceList(connection_, pool_, stop_, ranges.size(),
                               everyDocument(matchExpression, std::move(statistics)), query, *source);
    }
    return rank(matchExpression, query, source, ranges, std::move(statistics));
}

// Counting stops at the minimum: a common phrase's documents are then counted in parts.
std::optional<std::vector<std::int64_t>> ParallelRanking::fewPhraseDocuments(const std::vector<std::string>& phrases) {
    std::vector<std::int64_t> documents;
    std::int64_t total = 0;
    for (const std::string& phrase : phrases) {
        documents.push_back(SharedStatisticsRanking::phraseDocuments(connection_, phrase, everyRowid.first,
                                                                     everyRowid.last, minimumDocuments_));
        total += documents.back();
        if (total >= minimumDocuments_) {
            return std::nullopt;
        }
    }
    return documents;
}

std::vector<SearchResult> ParallelRanking::rank(const std::string& matchExpression, std::string_view query,
                                                std::optional<SourceKind> source, const std::vector<RowidRange>& ranges,
                                                SharedStatisticsRanking::Statistics statistics) {
    PartQuery partQuery = everyDocument(matchExpression, std::move(statistics));
    // The same two steps as one statement: a source's list first from the first window of all
    // hits, then from its own documents.
    RankingParts allSources(connection_, pool_, stop_, ranges, partQuery, source);
    if (auto list = allSources.list(query, source ? BestHitPerSession::firstWindow : noLimit)) {
        return std::move(*list);
    }
    return sourceAloneList(connection_, pool_, stop_, ranges, std::move(partQuery), query, *source);
}

}  // namespace vellowstrand
