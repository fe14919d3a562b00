#include "sources/CodexImporter.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "ingest/Identifiers.hpp"
#include "ingest/ImportGuard.hpp"
#include "ingest/StreamingJSONLReader.hpp"
#include "ingest/SourceRows.hpp"
#include "store/SearchDocumentWriter.hpp"
#include "store/SearchTokenizer.hpp"

namespace vellowstrand {

namespace {

constexpr SourceKind source = SourceKind::codex;
constexpr std::string_view untitledSession = "Untitled Session";

// What an import knows before it opens the file.
struct ImportStart {
    bool blocked = false;
    std::optional<SourceCursor> cursor;
    std::int64_t nextSequence = 0;
};

// The session facts one batch contributes.
struct BatchFacts {
    std::optional<std::string> title;
    std::optional<std::string> cwd;
    std::optional<std::string> projectName;
    std::optional<Timestamp> earliestMessageAt;
    std::optional<Timestamp> lastActivityAt;
    std::string searchTitle;
};

std::string keyText(const SourceSessionDescriptor& descriptor) { return descriptor.path.string(); }

// A fork recorded in the legacy way repeats its parent's user turns as response items.
bool isLegacyFork(const SourceSessionDescriptor& descriptor) {
    return descriptor.historyMode == "legacy" && descriptor.sourceParentSessionID.has_value();
}

bool hasSearchableBlock(const NormalizedMessage& message) {
    return std::any_of(message.blocks.begin(), message.blocks.end(),
                       [&](const NormalizedBlock& block) { return isSearchableBlock(message.role, block.type); });
}

BatchFacts batchFacts(const std::vector<ParsedClaudeEvent>& events, const SourceSessionDescriptor& descriptor) {
    BatchFacts facts;
    const auto earlier = [](std::optional<Timestamp> a, Timestamp b) { return a ? std::min(*a, b) : b; };
    const auto later = [](std::optional<Timestamp> a, Timestamp b) { return a ? std::max(*a, b) : b; };
    for (const auto& event : events) {
        if (!facts.title && event.title) facts.title = event.title;
        if (event.cwd) facts.cwd = event.cwd;
        if (!event.message || !event.message->createdAt) continue;
        const auto& message = *event.message;
        facts.earliestMessageAt = earlier(facts.earliestMessageAt, *message.createdAt);
        if (hasSearchableBlock(message)) {
            facts.lastActivityAt = later(facts.lastActivityAt, *message.createdAt);
        }
    }
    if (!facts.cwd) facts.cwd = descriptor.cwd;
    if (facts.cwd) facts.projectName = projectNameOfPath(*facts.cwd);
    facts.searchTitle = descriptor.agentTitle.value_or(facts.title.value_or(std::string(untitledSession)));
    return facts;
}

void upsertSession(SQLiteConnection& connection, const SourceSessionDescriptor& descriptor,
                   const std::string& sessionID, const BatchFacts& facts, Timestamp now) {
    // `source_path` follows the file imported last: Codex moves a thread's file to
    // "archived_sessions", and the session must not read as gone from its source then.
    connection.run(
        "INSERT INTO sessions(id, source, source_session_id, session_kind, title, agent_title, source_path, cwd, "
        "project_name, created_at, updated_at, parser_version, imported_at, last_indexed_at, source_group_id, "
        "source_parent_session_id, source_updated_at, last_message_at, is_subagent) "
        "VALUES (?, 'codex', ?, 'coding', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
        "ON CONFLICT(id) DO UPDATE SET "
        "title = COALESCE(sessions.title, excluded.title), "
        "agent_title = CASE WHEN excluded.is_subagent = 1 THEN NULL "
        "ELSE COALESCE(excluded.agent_title, sessions.agent_title) END, "
        "source_path = excluded.source_path, "
        "cwd = COALESCE(excluded.cwd, sessions.cwd), "
        "project_name = COALESCE(excluded.project_name, sessions.project_name), "
        "updated_at = NULLIF(MAX(COALESCE(sessions.last_message_at, 0), COALESCE(excluded.last_message_at, 0)), 0), "
        "parser_version = excluded.parser_version, "
        "last_indexed_at = excluded.last_indexed_at, "
        "source_group_id = COALESCE(excluded.source_group_id, sessions.source_group_id), "
        "source_parent_session_id = COALESCE(excluded.source_parent_session_id, sessions.source_parent_session_id), "
        "source_updated_at = NULLIF(MAX(COALESCE(sessions.source_updated_at, 0), "
        "COALESCE(excluded.source_updated_at, 0)), 0), "
        "last_message_at = NULLIF(MAX(COALESCE(sessions.last_message_at, 0), COALESCE(excluded.last_message_at, 0)), 0), "
        "is_subagent = excluded.is_subagent, "
        "is_deleted_at_source = 0",
        {sessionID, descriptor.sourceSessionID, facts.title, descriptor.agentTitle, keyText(descriptor), facts.cwd,
         facts.projectName, descriptor.createdAt ? descriptor.createdAt : facts.earliestMessageAt,
         facts.lastActivityAt, CodexImporter::parserVersion, now, now, descriptor.sourceGroupID,
         descriptor.sourceParentSessionID, descriptor.updatedAt, facts.lastActivityAt, descriptor.isSubagent});
}

// True when the message was new; a message stored already keeps its rows.
bool insertMessage(SQLiteConnection& connection, const std::string& sessionID, const NormalizedMessage& message) {
    connection.run(
        "INSERT OR IGNORE INTO messages(id, session_id, source_message_id, role, model, sequence, parent_id, "
        "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        {message.id, sessionID, message.sourceMessageID, std::string(rawValue(message.role)), message.model,
         message.sequence, message.parentID, message.createdAt});
    return connection.scalarInt("SELECT changes()") > 0;
}

// True when the block was new. Block ids come from the item a message was read from, so a
// message re-keyed by its user turn could meet a stored block id; that block stays as it is.
bool insertBlock(SQLiteConnection& connection, const NormalizedMessage& message, const NormalizedBlock& block,
                 std::int64_t position) {
    connection.run(
        "INSERT OR IGNORE INTO blocks(id, message_id, sequence, type, content, language, tool_name, tool_call_id, "
        "file_path, original_size, truncated, content_hash, extra_json) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {block.id, message.id, position, std::string(rawValue(block.type)), block.content, block.language,
         block.toolName, block.toolCallID, block.filePath, block.originalSize, block.truncated, block.contentHash,
         block.extraJSON});
    return connection.scalarInt("SELECT changes()") > 0;
}

void insertDocument(SQLiteConnection& connection, const std::string& sessionID, const NormalizedMessage& message,
                    const NormalizedBlock& block, const BatchFacts& facts) {
    SearchDocument document;
    document.sessionID = sessionID;
    document.messageID = message.id;
    document.blockID = block.id;
    document.source = std::string(rawValue(source));
    document.titleText = facts.searchTitle;
    document.projectText = facts.projectName;
    document.bodyText = block.content;
    document.indexText = makeSearchIndexText(
        makeSearchDocumentText({facts.searchTitle, facts.projectName, block.toolName, block.filePath, block.content}));
    document.createdAt = message.createdAt;
    document.updatedAt = message.createdAt;
    SearchDocumentWriter(connection).insert(document);
}

// Writes one batch inside its open transaction; false when the session is blocked, and then
// nothing of the batch is written, not even its cursor.
bool writeBatch(SQLiteConnection& connection, const std::vector<ParsedClaudeEvent>& events,
                const SourceSessionDescriptor& descriptor, const std::string& sessionID, const SourceCursor& cursor) {
    if (isSessionImportBlocked(connection, source, descriptor.sourceSessionID)) {
        return false;
    }
    const Timestamp now = currentTimestamp();
    const BatchFacts facts = batchFacts(events, descriptor);
    upsertSession(connection, descriptor, sessionID, facts, now);
    if (descriptor.isSubagent) {
        connection.run("DELETE FROM search_documents WHERE session_id=?", {sessionID});
    }
    for (const auto& event : events) {
        if (!event.message || !insertMessage(connection, sessionID, *event.message)) continue;
        const auto& message = *event.message;
        for (size_t position = 0; position < message.blocks.size(); ++position) {
            const auto& block = message.blocks[position];
            const bool inserted = insertBlock(connection, message, block, static_cast<std::int64_t>(position));
            if (inserted && !descriptor.isSubagent && isSearchableBlock(message.role, block.type)) {
                insertDocument(connection, sessionID, message, block, facts);
            }
        }
    }
    saveSourceCursor(connection, source, keyText(descriptor), cursor, now);
    return true;
}

}  // namespace

CodexImporter::CodexImporter(std::shared_ptr<DatabaseWriter> writer, CodexParser parser)
    : writer_(std::move(writer)), parser_(parser) {}

void CodexImporter::importSession(const SourceSessionDescriptor& descriptor) const {
    const std::string sessionID = sessionIdentifier(source, descriptor.sourceSessionID);
    const ImportStart start = writer_->performAndWait([&](SQLiteConnection& connection) {
        ImportStart result;
        result.blocked = isSessionImportBlocked(connection, source, descriptor.sourceSessionID);
        if (!result.blocked) {
            result.cursor = loadSourceCursor(connection, source, keyText(descriptor));
            result.nextSequence = connection.scalarInt(
                "SELECT COALESCE(MAX(sequence) + 1, 0) FROM messages WHERE session_id = ?", {sessionID});
        }
        return result;
    });
    if (start.blocked) {
        return;
    }

    StreamingJSONLReader reader(descriptor.path, start.cursor, chunkSize, parserVersion);
    bool restart = reader.resetRequired();
    std::int64_t nextSequence = restart ? 0 : start.nextSequence;
    const bool legacyFork = isLegacyFork(descriptor);

    while (true) {
        JSONLBatch batch = reader.nextBatch(linesPerBatch);
        std::vector<ParsedClaudeEvent> events;
        events.reserve(batch.lines.size());
        for (const auto& line : batch.lines) {
            if (auto event = parser_.parseLine(line, descriptor.sourceSessionID, legacyFork)) {
                if (event->message) {
                    event->message->sequence = nextSequence++;
                }
                events.push_back(std::move(*event));
            }
        }
        const bool written = writer_->performAndWait([&](SQLiteConnection& connection) {
            bool wrote = false;
            connection.transaction([&] {
                if (restart) {
                    if (isSessionImportBlocked(connection, source, descriptor.sourceSessionID)) {
                        return;
                    }
                    // Any other session stored from this file goes too: the file now names another.
                    connection.run("DELETE FROM sessions WHERE id = ? OR source_path = ?",
                                   {sessionID, keyText(descriptor)});
                }
                wrote = writeBatch(connection, events, descriptor, sessionID, batch.cursor);
            });
            return wrote;
        });
        // A session archived or deleted meanwhile stays as it was: the rest of the file waits.
        if (!written || batch.isComplete) {
            return;
        }
        restart = false;
    }
}

}  // namespace vellowstrand
