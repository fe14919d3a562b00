#include "store/SearchService.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cassert>
#include <functional>
#include <limits>
#include <unordered_set>

#include "platform/Unicode.hpp"
#include "store/SQLiteConnection.hpp"
#include "store/SearchSnippet.hpp"
#include "store/SearchTokenizer.hpp"

namespace vellowstrand {

namespace {

constexpr std::int64_t fullTextHitLimit = 250;
constexpr std::int64_t rankedHitWindow = 16 * fullTextHitLimit;
constexpr std::int64_t rankedHitWindowGrowth = 16;
constexpr size_t resultLimit = 50;
constexpr std::int64_t listLimit = 50;

constexpr std::string_view lastActivity = "COALESCE(s.last_message_at, s.source_updated_at, s.created_at)";
constexpr std::string_view listTitle =
    "COALESCE(NULLIF(TRIM(s.agent_title), ''), NULLIF(TRIM(s.title), ''), 'Untitled Session')";

// The matches in rank order (equal ranks in index order, as the sorter keeps them), a window of
// them at a time, each with its session and whether it belongs in the list. Ranking reads the
// index alone and documents and sessions are joined hit by hit afterwards: joining every match
// before ranking fetched a page per match, seconds for a common word. The LEFT JOINs keep the
// ranked hits as the outer loop, so rows come out in rank order.
std::string rankedHitsStatement(std::string_view rankedMatchFilter) {
    return "SELECT hit.id, sd.session_id, hit.score, "
           "s.id IS NOT NULL AND s.archived_at IS NULL AND s.is_subagent=0 AND (?1 IS NULL OR sd.source = ?1) "
           "FROM (SELECT rowid AS id, bm25(search_fts, 8.0, 4.0, 1.0) AS score FROM search_fts "
           "WHERE search_fts MATCH ?2 " + std::string(rankedMatchFilter) +
           "ORDER BY bm25(search_fts, 8.0, 4.0, 1.0) LIMIT ?3 OFFSET ?4) hit "
           "LEFT JOIN search_documents sd ON sd.id = hit.id "
           "LEFT JOIN sessions s ON s.id = sd.session_id";
}

const std::string allSourcesHitsStatement = rankedHitsStatement("");

// A small source's hits can rank far behind the others' (a common word: past the first 100,000),
// so only its documents are ranked, found through the sessions index without reading a document.
// A document's source is its session's (the session id is derived from it); the joined row still
// checks both. The "+" keeps the list out of the full-text table's own lookup by rowid, which would
// run one index query per document.
const std::string oneSourceHitsStatement = rankedHitsStatement(
    "AND +rowid IN (SELECT d.id FROM sessions c JOIN search_documents d ON d.session_id = c.id "
    "WHERE c.source = ?1 AND c.archived_at IS NULL AND c.is_subagent = 0) ");

// The twelve columns of one listed hit; its rank comes from the ranked statement.
const std::string hitRowStatement = std::string(
    "SELECT sd.id, sd.session_id, sd.message_id, sd.block_id, sd.source, "
    "COALESCE(NULLIF(TRIM(s.agent_title), ''), NULLIF(TRIM(s.title), ''), sd.title_text, 'Untitled Session'), "
    "sd.project_text, sd.body_text, ") + std::string(lastActivity) +
    ", ?1, s.is_deleted_at_source, s.archived_at "
    "FROM search_documents sd JOIN sessions s ON s.id = sd.session_id "
    "WHERE sd.id = ?2";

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

SQLiteValue sourceValue(std::optional<SourceKind> source) {
    return source ? SQLiteValue(std::string(rawValue(*source))) : SQLiteValue(nullptr);
}

SearchResult decodeSearchRow(const SQLiteStatement& row, std::string_view query) {
    SearchResult result;
    result.searchDocumentID = row.columnInt64(0);
    result.sessionID = row.columnText(1).value_or("");
    result.matchedMessageID = row.columnText(2);
    result.matchedBlockID = row.columnText(3);
    result.source = sourceKindFromRaw(row.columnText(4).value_or("")).value_or(SourceKind::codex);
    result.title = row.columnText(5).value_or(std::string(untitledSessionTitle));
    result.projectName = row.columnText(6);
    result.snippet = makeSearchSnippet(row.columnText(7).value_or(""), query);
    result.updatedAt = storedTimestamp(row.columnInt64(8));
    result.rank = row.columnDouble(9);
    result.isDeletedAtSource = row.columnInt64(10) != 0;
    result.isArchived = row.columnInt64(11) != 0;
    return result;
}

std::vector<SearchResult> decodeRows(SQLiteStatement& statement, std::string_view query) {
    std::vector<SearchResult> results;
    while (statement.step()) {
        results.push_back(decodeSearchRow(statement, query));
    }
    return results;
}

// Keeps one read transaction around several statements, so that every window of ranked hits
// comes from the same snapshot. A savepoint also nests inside a caller's transaction.
class ReadSnapshot {
public:
    explicit ReadSnapshot(SQLiteConnection& connection) : connection_(connection) {
        connection_.execute("SAVEPOINT search_snapshot");
    }
    // Nothing was written, so releasing cannot fail in a way that matters.
    ~ReadSnapshot() { sqlite3_exec(connection_.handle(), "RELEASE search_snapshot", nullptr, nullptr, nullptr); }
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

private:
    SQLiteConnection& connection_;
};

// Walks the ranked hits and keeps the best hit of each session, in rank order, among the first
// 250 hits that belong in the list. Later hits of a listed session are skipped before their rows
// are read: their bodies and snippets would be wasted.
class BestHitPerSession {
public:
    BestHitPerSession(SQLiteConnection& connection, std::string_view query)
        : hitRow_(connection.prepare(hitRowStatement)), query_(query) {}

    // False once the list is complete.
    bool take(const SQLiteStatement& ranked) {
        if (ranked.columnInt64(3) == 0) {
            return true;
        }
        ++listedHits_;
        if (sessions_.insert(ranked.columnText(1).value_or("")).second) {
            results_.push_back(decodeHit(ranked.columnInt64(0), ranked.columnDouble(2)));
        }
        return listedHits_ < fullTextHitLimit && results_.size() < resultLimit;
    }

    std::vector<SearchResult> results() && { return std::move(results_); }

private:
    SearchResult decodeHit(std::int64_t documentID, double rank) {
        hitRow_.reset();
        hitRow_.bind({rank, documentID});
        if (!hitRow_.step()) {
            throw SQLiteFailure::step("search document " + std::to_string(documentID) + " vanished");
        }
        return decodeSearchRow(hitRow_, query_);
    }

    SQLiteStatement hitRow_;
    std::string_view query_;
    std::int64_t listedHits_ = 0;
    std::unordered_set<std::string> sessions_;
    std::vector<SearchResult> results_;
};

// The best hit of each session from the ranked hits of one statement, or nothing when `windows`
// windows of hits did not complete the list.
struct RankedHits {
    const std::string& matchExpression;
    std::string_view query;
    std::optional<SourceKind> source;

    std::optional<std::vector<SearchResult>> list(SQLiteConnection& connection, const std::string& statement,
                                                  int windows) const {
        BestHitPerSession list(connection, query);
        auto ranked = connection.prepare(statement);
        // Nearly every ranked hit belongs in the list, so the first window is nearly always the
        // last. A larger one costs little: ranking visits every match anyway.
        std::int64_t offset = 0;
        std::int64_t window = rankedHitWindow;
        for (int taken = 0; taken < windows; ++taken, offset += window, window *= rankedHitWindowGrowth) {
            ranked.reset();
            ranked.bind({sourceValue(source), matchExpression, window, offset});
            std::int64_t hits = 0;
            for (; ranked.step(); ++hits) {
                if (!list.take(ranked)) {
                    return std::move(list).results();
                }
            }
            if (hits < window) {
                return std::move(list).results();
            }
        }
        return std::nullopt;
    }
};

std::vector<SearchResult> fullTextSearch(SQLiteConnection& connection, const std::string& matchExpression,
                                         std::string_view query, std::optional<SourceKind> source) {
    const ReadSnapshot snapshot(connection);
    const RankedHits hits{matchExpression, query, source};
    // A source's list is usually complete within the first window of all hits; collecting the
    // source's documents first takes longer than ranking when the source is a large one.
    const int windowsOfAllSources = source ? 1 : std::numeric_limits<int>::max();
    if (auto list = hits.list(connection, allSourcesHitsStatement, windowsOfAllSources)) {
        return std::move(*list);
    }
    return hits.list(connection, oneSourceHitsStatement, std::numeric_limits<int>::max()).value();
}

std::vector<SearchResult> recentSessions(SQLiteConnection& connection, std::optional<SourceKind> source) {
    auto statement = connection.prepare(recentStatement);
    statement.bind({sourceValue(source), sourceValue(source), listLimit});
    return decodeRows(statement, "");
}

std::vector<SearchResult> archivedSessions(SQLiteConnection& connection, std::string_view query,
                                           std::optional<SourceKind> source) {
    const std::string trimmed(trimWhitespaceAndNewlines(query));
    // The user's "%" and "_" keep their LIKE meaning.
    const std::string pattern = "%" + trimmed + "%";
    auto statement = connection.prepare(archivedStatement);
    statement.bind({sourceValue(source), sourceValue(source), trimmed, pattern, pattern, pattern, pattern, listLimit});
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

SearchService::SearchService(std::filesystem::path databasePath) : databasePath_(std::move(databasePath)) {}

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
    const std::uint64_t generation = supersedeEarlierSearches();
    executor_.perform([this, generation, query = std::move(query), source,
                       lifecycle] { return answer(generation, query, source, lifecycle); },
                      std::move(done));
}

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
    throwIfSuperseded(generation);
    try {
        SQLiteConnection connection(databasePath_, SQLiteConnection::OpenMode::readOnly);
        const RunningConnection running([this](SQLiteConnection* c) { setRunningConnection(c); }, connection);
        // A newer call that came before the connection was published could not interrupt it.
        throwIfSuperseded(generation);
        std::vector<SearchResult> results;
        if (lifecycle == SessionLifecycleFilter::archived) {
            results = archivedSessions(connection, query, source);
        } else if (const auto match = makeMatchExpression(query)) {
            results = fullTextSearch(connection, *match, query, source);
        } else {
            results = recentSessions(connection, source);
        }
        // An interrupt that arrived between two statements is lost; the answer is stale all the same.
        throwIfSuperseded(generation);
        return results;
    } catch (const SQLiteFailure&) {
        // An interrupted statement fails; that failure belongs to the newer call, not to the user.
        throwIfSuperseded(generation);
        throw;
    }
}


}  // namespace vellowstrand
