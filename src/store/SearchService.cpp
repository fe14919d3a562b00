#include "store/SearchService.hpp"

#include <algorithm>
#include <functional>
#include <unordered_set>

#include "platform/Unicode.hpp"
#include "store/SearchTokenizer.hpp"

namespace vellowstrand {

namespace {

constexpr std::int64_t fullTextHitLimit = 250;
constexpr size_t resultLimit = 50;
constexpr std::int64_t listLimit = 50;

constexpr size_t snippetLeadCharacters = 55;
constexpr size_t snippetCharacters = 180;
constexpr std::string_view ellipsis = "\xE2\x80\xA6";

constexpr std::string_view lastActivity = "COALESCE(s.last_message_at, s.source_updated_at, s.created_at)";
constexpr std::string_view listTitle =
    "COALESCE(NULLIF(TRIM(s.agent_title), ''), NULLIF(TRIM(s.title), ''), 'Untitled Session')";

const std::string fullTextStatement = std::string(
    "SELECT sd.id, sd.session_id, sd.message_id, sd.block_id, sd.source, "
    "COALESCE(NULLIF(TRIM(s.agent_title), ''), NULLIF(TRIM(s.title), ''), sd.title_text, 'Untitled Session'), "
    "sd.project_text, sd.body_text, ") + std::string(lastActivity) +
    ", bm25(search_fts, 8.0, 4.0, 1.0), s.is_deleted_at_source, s.archived_at "
    "FROM search_fts "
    "JOIN search_documents sd ON sd.id = search_fts.rowid "
    "JOIN sessions s ON s.id = sd.session_id "
    "WHERE search_fts MATCH ? AND s.archived_at IS NULL AND s.is_subagent=0 AND (? IS NULL OR sd.source = ?) "
    "ORDER BY bm25(search_fts, 8.0, 4.0, 1.0) "
    "LIMIT ?";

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

std::vector<SearchResult> decodeRows(SQLiteStatement& statement, std::string_view query) {
    std::vector<SearchResult> results;
    while (statement.step()) {
        results.push_back(SearchService::decodeSearchRow(statement, query));
    }
    return results;
}

// The best-ranked hit of each session, in rank order, at most `limit` of them. Later hits of a
// session are skipped before decoding: building their snippets would be wasted.
std::vector<SearchResult> bestHitPerSession(SQLiteStatement& statement, std::string_view query, size_t limit) {
    std::vector<SearchResult> results;
    std::unordered_set<std::string> seen;
    while (results.size() < limit && statement.step()) {
        if (seen.insert(statement.columnText(1).value_or("")).second) {
            results.push_back(SearchService::decodeSearchRow(statement, query));
        }
    }
    return results;
}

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

SearchService::SearchService(std::filesystem::path databaseURL) : databaseURL_(std::move(databaseURL)) {}

SearchService::~SearchService() {
    supersedeEarlierSearches();
    executor_.shutdown();
}

std::future<std::vector<SearchResult>> SearchService::search(std::string query, std::optional<SourceKind> source,
                                                             SessionLifecycleFilter lifecycle) {
    const std::uint64_t generation = supersedeEarlierSearches();
    return executor_.perform([this, generation, query = std::move(query), source, lifecycle] {
        return answer(generation, query, source, lifecycle);
    });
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

std::vector<SearchResult> SearchService::fullTextSearch(SQLiteConnection& connection,
                                                        const std::string& matchExpression, std::string_view query,
                                                        std::optional<SourceKind> source) {
    auto statement = connection.prepare(fullTextStatement);
    statement.bind({matchExpression, sourceValue(source), sourceValue(source), fullTextHitLimit});
    return bestHitPerSession(statement, query, resultLimit);
}

std::vector<SearchResult> SearchService::recentSessions(SQLiteConnection& connection,
                                                        std::optional<SourceKind> source) {
    auto statement = connection.prepare(recentStatement);
    statement.bind({sourceValue(source), sourceValue(source), listLimit});
    return decodeRows(statement, "");
}

std::vector<SearchResult> SearchService::archivedSessions(SQLiteConnection& connection, std::string_view query,
                                                          std::optional<SourceKind> source) {
    const std::string trimmed(trimWhitespaceAndNewlines(query));
    // The user's "%" and "_" keep their LIKE meaning.
    const std::string pattern = "%" + trimmed + "%";
    auto statement = connection.prepare(archivedStatement);
    statement.bind({sourceValue(source), sourceValue(source), trimmed, pattern, pattern, pattern, pattern, listLimit});
    return decodeRows(statement, "");
}

SearchResult SearchService::decodeSearchRow(const SQLiteStatement& row, std::string_view query) {
    SearchResult result;
    result.searchDocumentID = row.columnInt64(0);
    result.sessionID = row.columnText(1).value_or("");
    result.matchedMessageID = row.columnText(2);
    result.matchedBlockID = row.columnText(3);
    result.source = sourceKindFromRaw(row.columnText(4).value_or("")).value_or(SourceKind::codex);
    result.title = row.columnText(5).value_or("Untitled Session");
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
