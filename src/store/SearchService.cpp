/*
 * Runs searches one at a time on the executor's thread and lets a newer call cut short the older
 * ones. A call takes the next generation number, interrupts the running connection if there is
 * one, and queues answer, which compares its number with the latest before and after its work.
 * answer opens a read-only connection and picks one of three lists: archived sessions, ranked
 * matches, or recent sessions. Callers and the executor's thread share the generation counter and
 * the pointer to the running connection.
 */
#include "store/SearchService.hpp"

#include <cassert>
#include <functional>

#include "platform/Unicode.hpp"
#include "store/BestHitPerSession.hpp"
#include "store/FullTextSearch.hpp"
#include "store/ParallelRanking.hpp"
#include "store/SQLiteConnection.hpp"
#include "store/SearchConnectionPool.hpp"
#include "store/SearchTokenizer.hpp"

namespace vellowstrand {

namespace {

constexpr std::int64_t listLimit = 50;

// NULLIF turns a blank title into NULL so that COALESCE moves on: an agent_title of '  ' and a
// title of ' Fix ' give 'Fix'. The sessions table must carry the alias s.
constexpr std::string_view listTitle =
    "COALESCE(NULLIF(TRIM(s.agent_title), ''), NULLIF(TRIM(s.title), ''), 'Untitled Session')";

// decodeSearchRow reads the rows of this statement and of the archived one, so both must keep the
// same column order. The subquery takes the first non-blank text or code block of the latest
// assistant message that has one, or '' when there is none.
const std::string recentStatement = std::string("SELECT 0, s.id, NULL, NULL, s.source, ") + std::string(listTitle) +
    ", s.project_name, "
    "COALESCE((SELECT b.content FROM messages m JOIN blocks b ON b.message_id = m.id "
    "WHERE m.session_id = s.id AND m.role = 'assistant' AND b.type IN ('text', 'code') "
    "AND TRIM(COALESCE(b.content, '')) <> '' "
    "ORDER BY m.sequence DESC, b.sequence ASC LIMIT 1), ''), " +
    std::string(lastActivity) + ", 0.0, s.is_deleted_at_source, s.archived_at "
    "FROM sessions s "
    "WHERE s.archived_at IS NULL AND s.is_subagent=0 AND (? IS NULL OR s.source = ?) "
    "ORDER BY " + std::string(lastActivity) + " DESC NULLS LAST "
    "LIMIT ?";

const std::string archivedStatement = std::string("SELECT 0, s.id, NULL, NULL, s.source, ") + std::string(listTitle) +
    ", s.project_name, '', " + std::string(lastActivity) + ", 0.0, s.is_deleted_at_source, s.archived_at "
    "FROM sessions s "
    "WHERE s.archived_at IS NOT NULL AND s.is_subagent=0 AND (? IS NULL OR s.source = ?) "
    "AND (? = '' "
    "OR COALESCE(s.agent_title, '') LIKE ? COLLATE NOCASE "
    "OR COALESCE(s.title, '') LIKE ? COLLATE NOCASE "
    "OR COALESCE(s.project_name, '') LIKE ? COLLATE NOCASE "
    "OR COALESCE(s.source_session_id, '') LIKE ? COLLATE NOCASE) "
    "ORDER BY " + std::string(lastActivity) + " DESC NULLS LAST "
    "LIMIT ?";

std::vector<SearchResult> decodeRows(SQLiteStatement& statement, std::string_view query) {
    std::vector<SearchResult> results;
    while (statement.step()) {
        results.push_back(decodeSearchRow(statement, query));
    }
    return results;
}

std::vector<SearchResult> recentSessions(SQLiteConnection& connection, std::optional<SourceKind> source) {
    auto statement = connection.prepare(recentStatement);
    // The source is bound twice: once for the IS NULL test that switches the filter off, once for
    // the comparison.
    statement.bind({sourceFilterValue(source), sourceFilterValue(source), listLimit});
    return decodeRows(statement, "");
}

std::vector<SearchResult> archivedSessions(SQLiteConnection& connection, std::string_view query,
                                           std::optional<SourceKind> source) {
    const std::string trimmed(trimWhitespaceAndNewlines(query));
    // The user's "%" and "_" keep their LIKE meaning.
    const std::string pattern = "%" + trimmed + "%";
    auto statement = connection.prepare(archivedStatement);
    // Values follow the placeholders: the source twice, the trimmed query for the test that lets
    // an empty one match every archived session, the pattern for four columns, then the limit. A
    // query of " foo " gives the pattern "%foo%".
    statement.bind({sourceFilterValue(source), sourceFilterValue(source), trimmed, pattern, pattern, pattern, pattern, listLimit});
    return decodeRows(statement, "");
}

// Clears the running connection before the connection closes, whichever way the search ends.
class RunningConnection {
public:
    RunningConnection(std::function<void(SQLiteConnection*)> publish, SQLiteConnection& connection)
        : publish_(std::move(publish)) {
        publish_(&connection);
    }
    ~RunningConnection() { publish_(nullptr); }
    RunningConnection(const RunningConnection&) = delete;
    RunningConnection& operator=(const RunningConnection&) = delete;

private:
    std::function<void(SQLiteConnection*)> publish_;
};

}  // namespace

SearchService::SearchService(std::filesystem::path databasePath)
    : SearchService(std::move(databasePath), SearchConnectionPool::sizeForThisMachine()) {}

SearchService::SearchService(std::filesystem::path databasePath, std::size_t rankingConnections)
    : databasePath_(std::move(databasePath)),
      pool_(std::make_unique<SearchConnectionPool>(databasePath_, rankingConnections)) {}

// Acts like one more call: waiting searches become stale and the running one is interrupted, so
// the shutdown need not sit through full searches.
SearchService::~SearchService() {
    supersedeEarlierSearches();
    executor_.shutdown();
}

std::future<std::vector<SearchResult>> SearchService::search(std::string query, std::optional<SourceKind> source,
                                                             SessionLifecycleFilter lifecycle) {
    auto [done, future] = futureCompletion<std::vector<SearchResult>>();
    search(std::move(query), source, lifecycle, std::move(done));
    return std::move(future);
}

void SearchService::search(std::string query, std::optional<SourceKind> source, SessionLifecycleFilter lifecycle,
                           Completion<std::vector<SearchResult>> done) {
    // Taken on the caller's thread before the job is queued, so earlier searches turn stale at
    // once, even those still waiting.
    const std::uint64_t generation = supersedeEarlierSearches();
    executor_.perform([this, generation, query = std::move(query), source,
                       lifecycle] { return answer(generation, query, source, lifecycle); },
                      std::move(done));
}

// The generation rises before the interrupt, so a search whose statement fails from it already
// finds itself superseded. Holding the mutex across the null check and the interrupt keeps the
// running search from clearing the pointer and closing the connection in between.
std::uint64_t SearchService::supersedeEarlierSearches() {
    std::lock_guard lock(runningMutex_);
    const std::uint64_t generation = ++latestGeneration_;
    if (runningConnection_ != nullptr) {
        runningConnection_->interrupt();
    }
    return generation;
}

void SearchService::throwIfSuperseded(std::uint64_t generation) const {
    if (latestGeneration_.load() != generation) {
        throw SearchCancelled();
    }
}

void SearchService::setRunningConnection(SQLiteConnection* connection) {
    std::lock_guard lock(runningMutex_);
    runningConnection_ = connection;
}

std::vector<SearchResult> SearchService::answer(std::uint64_t generation, const std::string& query,
                                                std::optional<SourceKind> source, SessionLifecycleFilter lifecycle) {
    assert(executor_.isCurrent());
    // A search that went stale while it waited ends here, before it opens a connection.
    throwIfSuperseded(generation);
    try {
        SQLiteConnection connection(databasePath_, SQLiteConnection::OpenMode::readOnly);
        // Declared after connection and so destroyed before it: the pointer is cleared while the
        // connection is still open.
        const RunningConnection running([this](SQLiteConnection* c) { setRunningConnection(c); }, connection);
        // A newer call that came before the connection was published could not interrupt it.
        throwIfSuperseded(generation);
        std::vector<SearchResult> results;
        if (lifecycle == SessionLifecycleFilter::archived) {
            results = archivedSessions(connection, query, source);
        } else if (const auto phrases = makeMatchPhrases(query); !phrases.empty()) {
            results = rankedSearch(generation, connection, phrases, query, source);
        } else {
            // An empty query lands here, and so does one like "?!", which has no character the
            // index keeps and therefore yields no phrases.
            results = recentSessions(connection, source);
        }
        // An interrupt that arrived between two statements is lost; the answer is stale all the same.
        throwIfSuperseded(generation);
        return results;
    } catch (const SQLiteFailure&) {
        // An interrupted statement fails; that failure belongs to the newer call, not to the user.
        throwIfSuperseded(generation);
        // This is still the latest search, so the failure is a real one and goes on to the caller
        // unchanged.
        throw;
    }
}

// One statement ranks when there is no pool, or when the pool's connections saw another state
// of the index.
std::vector<SearchResult> SearchService::rankedSearch(std::uint64_t generation, SQLiteConnection& connection,
                                                      const std::vector<std::string>& phrases, std::string_view query,
                                                      std::optional<SourceKind> source) {
    // The stop condition reads just the atomic counter, so it can run on any thread without
    // runningMutex_.
    ParallelRanking parallel(connection, *pool_, [this, generation] { return latestGeneration_.load() != generation; });
    if (auto list = parallel.search(phrases, query, source)) {
        // A list without hits is an answer too and returns here; only an absent list falls through
        // to the single statement.
        return std::move(*list);
    }
    return fullTextSearch(connection, joinedMatchPhrases(phrases), query, source);
}

}  // namespace vellowstrand
