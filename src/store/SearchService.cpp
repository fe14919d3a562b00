#include "store/SearchService.hpp"

#include <algorithm>
#include <functional>
#include <limits>

#include "platform/Unicode.hpp"
#include "store/BestHitPerSession.hpp"
#include "store/ParallelRanking.hpp"
#include "store/ReadSnapshot.hpp"
#include "store/SearchConnectionPool.hpp"
#include "store/SearchTokenizer.hpp"

namespace vellowstrand {

namespace {

constexpr std::int64_t listLimit = 50;

constexpr size_t snippetLeadCharacters = 55;
constexpr size_t snippetCharacters = 180;
constexpr std::string_view ellipsis = "\xE2\x80\xA6";

constexpr std::string_view lastActivity = "COALESCE(s.last_message_at, s.source_updated_at, s.created_at)";
constexpr std::string_view listTitle =
    "COALESCE(NULLIF(TRIM(s.agent_title), ''), NULLIF(TRIM(s.title), ''), 'Untitled Session')";

// The matches in rank order (equal ranks in index order, as the sorter keeps them), a window of
// them at a time, each with its session and whether it belongs in the list. Ranking reads the
// index alone and documents and sessions are joined hit by hit afterwards: joining every match
// before ranking fetched a page per match, seconds for a common word. The LEFT JOINs keep the
// ranked hits as the outer loop, so rows come out in rank order.
std::string rankedHitsStatement(std::string_view rankedMatchFilter) {
    return "SELECT hit.id, sd.session_id, hit.score, " + std::string(listedHitCondition) +
           " FROM (SELECT rowid AS id, bm25(search_fts, 8.0, 4.0, 1.0) AS score FROM search_fts "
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
        results.push_back(SearchService::decodeSearchRow(statement, query));
    }
    return results;
}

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
        // A larger first window costs little: ranking visits every match anyway.
        std::int64_t offset = 0;
        std::int64_t window = BestHitPerSession::firstWindow;
        for (int taken = 0; taken < windows; ++taken, offset += window, window *= BestHitPerSession::windowGrowth) {
            ranked.reset();
            ranked.bind({sourceFilterValue(source), matchExpression, window, offset});
            std::int64_t hits = 0;
            for (; ranked.step(); ++hits) {
                const bool listed = ranked.columnInt64(3) != 0;
                if (!list.take(ranked.columnInt64(0), ranked.columnDouble(2),
                               listed ? std::optional(ranked.columnText(1).value_or("")) : std::nullopt)) {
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

std::string_view charactersBetween(const std::vector<std::string_view>& characters, size_t start, size_t end) {
    if (start >= end) {
        return {};
    }
    const char* begin = characters[start].data();
    const char* finish = characters[end - 1].data() + characters[end - 1].size();
    return {begin, static_cast<size_t>(finish - begin)};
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

SearchService::SearchService(std::filesystem::path databaseURL)
    : databaseURL_(std::move(databaseURL)),
      pool_(std::make_unique<SearchConnectionPool>(databaseURL_, SearchConnectionPool::sizeForThisMachine())) {}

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
    throwIfSuperseded(generation);
    try {
        SQLiteConnection connection(databaseURL_, true);
        const RunningConnection running([this](SQLiteConnection* c) { setRunningConnection(c); }, connection);
        // A newer call that came before the connection was published could not interrupt it.
        throwIfSuperseded(generation);
        std::vector<SearchResult> results;
        if (lifecycle == SessionLifecycleFilter::archived) {
            results = archivedSessions(connection, query, source);
        } else if (const auto match = makeMatchExpression(query)) {
            results = rankedSearch(generation, connection, *match, query, source);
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

// Few matches keep the one statement: its parts would cost more to start than they save.
std::vector<SearchResult> SearchService::rankedSearch(std::uint64_t generation, SQLiteConnection& connection,
                                                      const std::string& matchExpression, std::string_view query,
                                                      std::optional<SourceKind> source) {
    ParallelRanking parallel(connection, *pool_, [this, generation] { return latestGeneration_.load() != generation; });
    const RankedHits hits{matchExpression, query, source};
    const auto rankSourceAlone = [&] {
        return hits.list(connection, oneSourceHitsStatement, std::numeric_limits<int>::max()).value();
    };
    if (auto list = parallel.search(matchExpression, query, source, rankSourceAlone)) {
        return std::move(*list);
    }
    return fullTextSearch(connection, matchExpression, query, source);
}

std::vector<SearchResult> SearchService::fullTextSearch(SQLiteConnection& connection,
                                                        const std::string& matchExpression, std::string_view query,
                                                        std::optional<SourceKind> source) {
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

std::vector<SearchResult> SearchService::recentSessions(SQLiteConnection& connection,
                                                        std::optional<SourceKind> source) {
    auto statement = connection.prepare(recentStatement);
    statement.bind({sourceFilterValue(source), sourceFilterValue(source), listLimit});
    return decodeRows(statement, "");
}

std::vector<SearchResult> SearchService::archivedSessions(SQLiteConnection& connection, std::string_view query,
                                                          std::optional<SourceKind> source) {
    const std::string trimmed(trimWhitespaceAndNewlines(query));
    // The user's "%" and "_" keep their LIKE meaning.
    const std::string pattern = "%" + trimmed + "%";
    auto statement = connection.prepare(archivedStatement);
    statement.bind({sourceFilterValue(source), sourceFilterValue(source), trimmed, pattern, pattern, pattern, pattern, listLimit});
    return decodeRows(statement, "");
}

SearchResult SearchService::decodeSearchRow(const SQLiteStatement& row, std::string_view query) {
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

std::string SearchService::makeSearchSnippet(std::string_view body, std::string_view query) {
    const std::string collapsed = collapseWhitespaceRuns(body);
    const auto found = query.empty() ? std::nullopt : findIgnoringCaseAndDiacritics(collapsed, query);
    if (!found) {
        return std::string(firstGraphemes(collapsed, snippetCharacters));
    }
    const auto characters = graphemeClusters(collapsed);
    const size_t start = *found > snippetLeadCharacters ? *found - snippetLeadCharacters : 0;
    const size_t end = start + std::min(snippetCharacters, characters.size() - start);
    std::string snippet;
    if (start > 0) {
        snippet += ellipsis;
    }
    snippet += charactersBetween(characters, start, end);
    if (end < characters.size()) {
        snippet += ellipsis;
    }
    return snippet;
}

}  // namespace vellowstrand
