/*
 * Reads a session's transcript over a read-only connection, and rebuilds a session's search
 * documents over a connection the caller supplies. Loads are queued on the service's executor,
 * where unlessStopped gets the shared connection, watches for a stop and runs the reading
 * function. A preview needs a header row, then transcript rows that are grouped by message; tool
 * content is left empty there and is fetched by block id in a later request. Rows are decoded by
 * column position, so a SELECT list and its decoder must change together. The rebuild uses none of
 * the service's state and runs on its caller's thread.
 */
#include "store/SessionService.hpp"

#include <cassert>
#include <chrono>
#include <cstdint>

#include "platform/Log.hpp"
#include "store/SQLiteConnection.hpp"
#include "store/SQLiteFailure.hpp"
#include "store/SearchConnectionPool.hpp"
#include "store/SearchDocument.hpp"
#include "store/SearchDocumentWriter.hpp"
#include "store/SearchTokenizer.hpp"

namespace vellowstrand {

namespace {

// A result or error block without a tool name of its own borrows the name of the tool call
// of the same session that shares its tool-call id.
const std::string toolNameColumn =
    "COALESCE(b.tool_name, (SELECT c.tool_name FROM blocks c JOIN messages cm ON cm.id = c.message_id "
    "WHERE cm.session_id = m.session_id AND c.type = 'tool_call' AND c.tool_call_id = b.tool_call_id LIMIT 1))";

// NULLIF turns a blank agent title into NULL, so COALESCE moves on: agent_title "  " with title
// "Fix build" gives "Fix build". A subagent's session yields no row, and its preview is then
// absent just as for an unknown id.
const std::string headerStatement =
    "SELECT id, source_session_id, source, COALESCE(NULLIF(TRIM(agent_title), ''), title, 'Untitled Session'), "
    "project_name, cwd, created_at, COALESCE(last_message_at, source_updated_at, created_at), is_deleted_at_source "
    "FROM sessions WHERE id = ? AND is_subagent = 0";

// Text and code of the conversation with their content; tool activity of any role without it.
const std::string transcriptStatement =
    "SELECT m.id, m.role, m.model, m.created_at, b.id, b.type, "
    "CASE WHEN b.type IN ('text', 'code') THEN COALESCE(b.content, '') ELSE '' END, b.language, " +
    toolNameColumn + ", b.tool_call_id, b.truncated "
    "FROM messages m JOIN blocks b ON b.message_id = m.id "
    "WHERE m.session_id = ? "
    "AND ((m.role IN ('user', 'assistant') AND b.type IN ('text', 'code')) "
    "OR b.type IN ('tool_call', 'tool_result', 'error')) "
    "AND (b.type IN ('tool_call', 'tool_result', 'error') OR TRIM(COALESCE(b.content, '')) <> '') "
    "ORDER BY m.sequence, b.sequence";

// The placeholders of the block ids go between head and tail, after the session's own, so the
// session id must be bound first. Matching the session as well keeps out blocks that belong to
// another one.
const std::string toolBlocksHead = "SELECT b.id, b.type, COALESCE(b.content, ''), b.language, " + toolNameColumn +
    ", b.tool_call_id, b.truncated "
    "FROM blocks b JOIN messages m ON m.id = b.message_id "
    "WHERE m.session_id = ? AND b.id IN (";
// Unknown ids and ids of text or code blocks match no row, so the result can be shorter than the
// request. It comes in transcript order, not in the order of the ids.
const std::string toolBlocksTail =
    ") AND b.type IN ('tool_call', 'tool_result', 'error') "
    "ORDER BY m.sequence, b.sequence";

// Archived and subagent sessions give no rows, so a rebuild leaves them without documents. The
// message's created_at is selected twice, for columns 8 and 9, which makes a document's created
// and updated times equal.
const std::string indexRowsStatement =
    "SELECT s.source, COALESCE(NULLIF(TRIM(s.agent_title), ''), NULLIF(TRIM(s.title), ''), 'Untitled Session'), "
    "s.project_name, m.id, b.id, COALESCE(b.content, ''), b.tool_name, b.file_path, m.created_at, m.created_at "
    "FROM sessions s JOIN messages m ON m.session_id = s.id JOIN blocks b ON b.message_id = m.id "
    "WHERE s.id = ? AND s.archived_at IS NULL AND s.is_subagent = 0 "
    "AND m.role IN ('user', 'assistant') AND b.type IN ('text', 'code') "
    "ORDER BY m.sequence, b.sequence";

struct SessionRow {
    std::string id;
    std::optional<std::string> sourceSessionID;
    SourceKind source = SourceKind::claudeCode;
    std::string title;
    std::optional<std::string> projectName;
    std::optional<std::string> cwd;
    // Both times stay stored integers until storedTimestamp converts them for the preview.
    std::int64_t createdAt = 0;
    std::int64_t updatedAt = 0;
    bool isDeletedAtSource = false;
};

// One block together with the columns of its message, which repeat on each row of that message
// until groupIntoMessages folds them.
struct VisibleTranscriptRow {
    std::string messageID;
    MessageRole role = MessageRole::assistant;
    std::optional<std::string> model;
    std::int64_t createdAt = 0;
    PreviewBlock block;
};

struct SessionIndexRow {
    std::string source;
    std::string title;
    std::optional<std::string> project;
    std::string messageID;
    std::string blockID;
    std::string content;
    std::optional<std::string> toolName;
    std::optional<std::string> filePath;
    std::int64_t createdAt = 0;
    std::int64_t updatedAt = 0;
};

std::string textColumn(const SQLiteStatement& row, int column) { return row.columnText(column).value_or(""); }

// A type without a matching enum value reads as text, so one odd row does not fail the whole load.
ContentBlockType blockTypeColumn(const SQLiteStatement& row, int column) {
    return contentBlockTypeFromRaw(textColumn(row, column)).value_or(ContentBlockType::text);
}

SessionRow decodeSessionRow(const SQLiteStatement& row) {
    return SessionRow{
        .id = textColumn(row, 0),
        .sourceSessionID = row.columnText(1),
        .source = sourceKindFromRaw(textColumn(row, 2)).value_or(SourceKind::claudeCode),
        .title = row.columnText(3).value_or(std::string(untitledSessionTitle)),
        .projectName = row.columnText(4),
        .cwd = row.columnText(5),
        .createdAt = row.columnInt64(6),
        .updatedAt = row.columnInt64(7),
        .isDeletedAtSource = row.columnInt64(8) != 0,
    };
}

// Columns from `first` on: id, type, content, language, tool name, tool-call id, truncated.
PreviewBlock decodePreviewBlock(const SQLiteStatement& row, int first) {
    // The transcript passes 4, which makes the block columns 4 to 10; the tool block query passes
    // 0, for columns 0 to 6.
    return PreviewBlock{
        .id = textColumn(row, first),
        .type = blockTypeColumn(row, first + 1),
        .content = textColumn(row, first + 2),
        .language = row.columnText(first + 3),
        .toolName = row.columnText(first + 4),
        .toolCallID = row.columnText(first + 5),
        .truncated = row.columnInt64(first + 6) != 0,
    };
}

VisibleTranscriptRow decodeTranscriptRow(const SQLiteStatement& row) {
    return VisibleTranscriptRow{
        .messageID = textColumn(row, 0),
        .role = messageRoleFromRaw(textColumn(row, 1)).value_or(MessageRole::assistant),
        .model = row.columnText(2),
        .createdAt = row.columnInt64(3),
        .block = decodePreviewBlock(row, 4),
    };
}

SessionIndexRow decodeIndexRow(const SQLiteStatement& row) {
    return SessionIndexRow{
        .source = textColumn(row, 0),
        .title = row.columnText(1).value_or(std::string(untitledSessionTitle)),
        .project = row.columnText(2),
        .messageID = textColumn(row, 3),
        .blockID = textColumn(row, 4),
        .content = textColumn(row, 5),
        .toolName = row.columnText(6),
        .filePath = row.columnText(7),
        .createdAt = row.columnInt64(8),
        .updatedAt = row.columnInt64(9),
    };
}

// Expects the parameters to be bound already. Each row is decoded before the next step and owns
// its text, so the result outlives the statement.
template <typename Row, typename Decode>
std::vector<Row> readRows(SQLiteStatement& statement, Decode decode) {
    std::vector<Row> rows;
    while (statement.step()) {
        rows.push_back(decode(statement));
    }
    return rows;
}

// Consecutive rows of one message make one message, its blocks in row order.
std::vector<PreviewMessage> groupIntoMessages(std::vector<VisibleTranscriptRow> rows) {
    std::vector<PreviewMessage> messages;
    for (auto& row : rows) {
        // Comparing with the last message alone relies on the statement's ORDER BY. Message ids A,
        // A, B give two messages, with two blocks and one; A, B, A would give three.
        if (messages.empty() || messages.back().id != row.messageID) {
            messages.push_back(PreviewMessage{.id = std::move(row.messageID),
                                              .role = row.role,
                                              .model = std::move(row.model),
                                              .createdAt = storedTimestamp(row.createdAt),
                                              .blocks = {}});
        }
        // A message is only started by a row that brings a block, so none ends up empty.
        messages.back().blocks.push_back(std::move(row.block));
    }
    return messages;
}

void logPreviewLoaded(size_t messages, size_t blocks, std::chrono::steady_clock::time_point start) {
    // The steady clock keeps the duration right when the system time is changed during a load.
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    Log::sessionPerformance().notice("preview_loaded messages=" + std::to_string(messages) +
                                     " blocks=" + std::to_string(blocks) +
                                     " duration_ms=" + std::to_string(static_cast<std::int64_t>(milliseconds)));
}

std::optional<SessionPreview> readPreview(SQLiteConnection& connection, const std::string& sessionID) {
    const auto start = std::chrono::steady_clock::now();

    auto header = connection.prepare(headerStatement);
    header.bind({sessionID});
    const auto sessions = readRows<SessionRow>(header, decodeSessionRow);
    header.finalize();
    // Without a header row the load ends here, and the transcript is not queried.
    if (sessions.empty()) {
        return std::nullopt;
    }

    auto transcript = connection.prepare(transcriptStatement);
    transcript.bind({sessionID});
    auto rows = readRows<VisibleTranscriptRow>(transcript, decodeTranscriptRow);
    transcript.finalize();
    // Counted now because the next step moves the rows away.
    const size_t blockCount = rows.size();
    auto messages = groupIntoMessages(std::move(rows));
    logPreviewLoaded(messages.size(), blockCount, start);

    const SessionRow& session = sessions.front();
    return SessionPreview{
        .id = session.id,
        .sourceSessionID = session.sourceSessionID,
        .source = session.source,
        .title = session.title,
        .projectName = session.projectName,
        .cwd = session.cwd,
        .createdAt = storedTimestamp(session.createdAt),
        .updatedAt = storedTimestamp(session.updatedAt),
        .isDeletedAtSource = session.isDeletedAtSource,
        .messages = std::move(messages),
    };
}

std::vector<PreviewBlock> readToolBlocks(SQLiteConnection& connection, const std::string& sessionID,
                                         const std::vector<std::string>& blockIDs) {
    // Two ids give "?,?" here, and the values become the session id followed by both ids, in the
    // order of the placeholders. The ids are bound, so their text never becomes part of the SQL.
    std::string placeholders;
    std::vector<SQLiteValue> values{sessionID};
    for (const auto& blockID : blockIDs) {
        placeholders += placeholders.empty() ? "?" : ",?";
        values.emplace_back(blockID);
    }
    auto statement = connection.prepare(toolBlocksHead + placeholders + toolBlocksTail);
    statement.bind(values);
    return readRows<PreviewBlock>(statement, [](const SQLiteStatement& row) { return decodePreviewBlock(row, 0); });
}

}  // namespace

SessionService::SessionService(std::filesystem::path databasePath) : databasePath_(std::move(databasePath)) {}

SessionService::~SessionService() {
    // The stop comes before the shutdown so that loads still queued or running can see it and end
    // early.
    stop_.request_stop();
    executor_.shutdown();
}

// The connection is opened on first use and kept for later loads. No lock guards it, so calls must
// come from the executor's thread.
SQLiteConnection& SessionService::readConnection() {
    assert(executor_.isCurrent());
    // A failed open leaves it absent, so the next call tries again (the file may not exist yet).
    if (readConnection_ == nullptr) {
        readConnection_ = std::make_unique<SQLiteConnection>(databasePath_, SQLiteConnection::OpenMode::readOnly);
    }
    return *readConnection_;
}

// Runs load(connection) on the executor. Once the service stops or the load is abandoned, a load
// that has not begun ends at once, and a running one at its statement's next look at the stop
// (every thousand steps of SQLite's machine); both as SessionLoadCancelled.
template <typename Load>
auto SessionService::unlessStopped(Load load, const Abandoned& abandoned) {
    assert(executor_.isCurrent());
    // Holds `abandoned` by reference, so the condition is valid only during this call. When
    // `abandoned` is empty, only the service's own stop counts.
    const SearchConnectionPool::StopCondition stopped = [this, &abandoned] {
        return stop_.stop_requested() || (abandoned && abandoned());
    };
    // Asked before readConnection, so a cancelled load does not open the database.
    if (stopped()) {
        throw SessionLoadCancelled();
    }
    SQLiteConnection& connection = readConnection();
    try {
        // Local to the try block, so it is destroyed before the handler below runs and before
        // `stopped` goes away.
        const SearchConnectionPool::StopWatch watch(connection, stopped);
        // A load that completes keeps its result, even if a stop arrives during its last steps.
        return load(connection);
    } catch (const SQLiteFailure&) {
        // The statement the stop interrupted fails; the load was cancelled, nothing went wrong.
        if (stopped()) {
            throw SessionLoadCancelled();
        }
        // With no stop asked for, the failure is a real one and reaches the caller unchanged.
        throw;
    }
}

std::future<std::optional<SessionPreview>> SessionService::loadPreview(std::string sessionID) {
    auto [done, future] = futureCompletion<std::optional<SessionPreview>>();
    // No `abandoned` condition is passed, so a load behind a future is cut short only by the
    // service's stop.
    loadPreview(std::move(sessionID), std::move(done));
    return std::move(future);
}

void SessionService::loadPreview(std::string sessionID, Completion<std::optional<SessionPreview>> done,
                                 Abandoned abandoned) {
    executor_.perform(
        [this, sessionID = std::move(sessionID), abandoned = std::move(abandoned)] {
            // The inner lambda borrows the id and the condition from the job that owns them, which
            // works because unlessStopped runs it before returning.
            return unlessStopped([&](SQLiteConnection& connection) { return readPreview(connection, sessionID); },
                                 abandoned);
        },
        std::move(done));
}

std::future<std::vector<PreviewBlock>> SessionService::loadToolBlocks(std::string sessionID,
                                                                      std::vector<std::string> blockIDs) {
    auto [done, future] = futureCompletion<std::vector<PreviewBlock>>();
    loadToolBlocks(std::move(sessionID), std::move(blockIDs), std::move(done));
    return std::move(future);
}

void SessionService::loadToolBlocks(std::string sessionID, std::vector<std::string> blockIDs,
                                    Completion<std::vector<PreviewBlock>> done) {
    executor_.perform(
        [this, sessionID = std::move(sessionID), blockIDs = std::move(blockIDs)] {
            // An empty request is answered with an empty list here, without a connection or a look
            // at the stop.
            if (blockIDs.empty()) {
                return std::vector<PreviewBlock>{};
            }
            return unlessStopped(
                [&](SQLiteConnection& connection) { return readToolBlocks(connection, sessionID, blockIDs); });
        },
        std::move(done));
}

// Opens no transaction of its own, so the caller should hold one, as unarchiveOnExecutor does.
// Otherwise a failure after the delete would leave the session with some or all of its documents
// missing.
void rebuildSearchDocuments(const std::string& sessionID, SQLiteConnection& connection) {
    // Removing the old documents first lets the rebuild be repeated without doubling them.
    connection.run("DELETE FROM search_documents WHERE session_id=?", {sessionID});

    auto statement = connection.prepare(indexRowsStatement);
    statement.bind({sessionID});
    // Read everything before inserting: the statement must not see the rows it causes.
    const auto rows = readRows<SessionIndexRow>(statement, decodeIndexRow);
    statement.finalize();

    SearchDocumentWriter documents(connection);
    for (const auto& row : rows) {
        // The index text is built from the title, project, tool name and file path as well as the
        // content, while bodyText keeps the content as it was read.
        const std::string documentText =
            makeSearchDocumentText({row.title, row.project, row.toolName, row.filePath, row.content});
        documents.insert(SearchDocument{
            .sessionID = sessionID,
            .messageID = row.messageID,
            .blockID = row.blockID,
            .source = row.source,
            .titleText = row.title,
            .projectText = row.project,
            .bodyText = row.content,
            .indexText = makeSearchIndexText(documentText),
            .createdAt = storedTimestamp(row.createdAt),
            .updatedAt = storedTimestamp(row.updatedAt),
        });
    }
}

}  // namespace vellowstrand
