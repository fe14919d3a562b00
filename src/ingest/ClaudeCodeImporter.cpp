#include "ingest/ClaudeCodeImporter.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "ingest/ClaudeCodeAdapter.hpp"
#include "ingest/Identifiers.hpp"
#include "ingest/ImportGuard.hpp"
#include "ingest/StreamingJSONLReader.hpp"
#include "store/SearchDocument.hpp"
#include "store/SearchDocumentWriter.hpp"
#include "store/SearchTokenizer.hpp"

namespace vellowstrand {

namespace {

constexpr SourceKind source = SourceKind::claudeCode;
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
    std::optional<std::string> gitBranch;
    std::optional<std::string> projectName;
    std::optional<Timestamp> earliestMessageAt;
    std::optional<Timestamp> lastActivityAt;
};

Timestamp now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string keyText(const SourceSessionDescriptor& descriptor) { return descriptor.path.string(); }

Bytes toBytes(const std::string& bytes) { return Bytes(bytes.begin(), bytes.end()); }

std::optional<SourceCursor> loadCursor(SQLiteConnection& connection, const std::string& key) {
    auto statement = connection.prepare(
        "SELECT inode, file_size, mtime, byte_offset, partial_buffer, parser_version, fingerprint "
        "FROM source_cursors WHERE source='claude-code' AND source_item_key=?");
    statement.bind({key});
    if (!statement.step()) {
        return std::nullopt;
    }
    SourceCursor cursor;
    cursor.inode = statement.columnText(0);
    cursor.fileSize = statement.columnInt64(1);
    cursor.mtime = statement.columnInt64(2);
    cursor.byteOffset = statement.columnInt64(3);
    const Bytes partial = statement.columnBlob(4);
    cursor.partialBuffer.assign(partial.begin(), partial.end());
    cursor.parserVersion = static_cast<int>(statement.columnInt64(5));
    cursor.fingerprint = statement.columnText(6);
    return cursor;
}

// The final name of a path, a trailing slash ignored; the root gives "/".
std::string lastPathComponent(std::string_view path) {
    const auto end = path.find_last_not_of('/');
    if (end == std::string_view::npos) {
        return path.empty() ? std::string() : std::string("/");
    }
    const auto trimmed = path.substr(0, end + 1);
    const auto slash = trimmed.find_last_of('/');
    return std::string(slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1));
}

bool hasSearchableBlock(const NormalizedMessage& message) {
    return std::any_of(message.blocks.begin(), message.blocks.end(),
                       [&](const NormalizedBlock& block) { return isSearchableBlock(message.role, block.type); });
}

BatchFacts batchFacts(const std::vector<ParsedClaudeEvent>& events) {
    BatchFacts facts;
    const auto earlier = [](std::optional<Timestamp> a, Timestamp b) { return a ? std::min(*a, b) : b; };
    const auto later = [](std::optional<Timestamp> a, Timestamp b) { return a ? std::max(*a, b) : b; };
    for (const auto& event : events) {
        if (!facts.title && event.title) facts.title = event.title;
        if (event.cwd) facts.cwd = event.cwd;
        if (event.gitBranch) facts.gitBranch = event.gitBranch;
        if (!event.message || !event.message->createdAt) continue;
        const auto& message = *event.message;
        facts.earliestMessageAt = earlier(facts.earliestMessageAt, *message.createdAt);
        if (hasSearchableBlock(message)) {
            facts.lastActivityAt = later(facts.lastActivityAt, *message.createdAt);
        }
    }
    if (facts.cwd) {
        facts.projectName = lastPathComponent(*facts.cwd);
    }
    return facts;
}

void upsertSession(SQLiteConnection& connection, const SourceSessionDescriptor& descriptor,
                   const std::string& sessionID, const BatchFacts& facts, Timestamp timestamp) {
    // `source_path` follows the file imported last: two files of one session id both feed it.
    connection.run(
        "INSERT INTO sessions(id, source, source_session_id, session_kind, title, agent_title, source_path, cwd, "
        "project_name, git_branch, created_at, updated_at, parser_version, imported_at, last_indexed_at, "
        "source_group_id, source_parent_session_id, source_updated_at, last_message_at, is_subagent) "
        "VALUES (?, 'claude-code', ?, 'coding', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
        "ON CONFLICT(id) DO UPDATE SET "
        "title = COALESCE(sessions.title, excluded.title), "
        "agent_title = CASE WHEN excluded.is_subagent = 1 THEN NULL "
        "ELSE COALESCE(excluded.agent_title, sessions.agent_title) END, "
        "source_path = excluded.source_path, "
        "cwd = COALESCE(excluded.cwd, sessions.cwd), "
        "project_name = COALESCE(excluded.project_name, sessions.project_name), "
        "git_branch = COALESCE(excluded.git_branch, sessions.git_branch), "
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
         facts.projectName, facts.gitBranch, descriptor.createdAt ? descriptor.createdAt : facts.earliestMessageAt,
         facts.lastActivityAt, ClaudeCodeImporter::parserVersion, timestamp, timestamp, descriptor.sourceGroupID,
         descriptor.sourceParentSessionID, descriptor.updatedAt, facts.lastActivityAt, descriptor.isSubagent});
}

// Writes the messages of one batch with their blocks and search documents. Its statements are
// prepared once for the batch and reused for every row.
class BatchMessageWriter {
public:
    BatchMessageWriter(SQLiteConnection& connection, const SourceSessionDescriptor& descriptor,
                       const std::string& sessionID, const BatchFacts& facts)
        : connection_(connection),
          sessionID_(sessionID),
          facts_(facts),
          searchable_(!descriptor.isSubagent),
          messages_(connection.prepare(
              "INSERT INTO messages(id, session_id, source_message_id, role, model, sequence, parent_id, created_at) "
              "VALUES (?, ?, ?, ?, ?, ?, ?, ?) "
              "ON CONFLICT(id) DO UPDATE SET "
              "model = COALESCE(excluded.model, messages.model), "
              "created_at = NULLIF(MAX(COALESCE(messages.created_at, 0), COALESCE(excluded.created_at, 0)), 0) "
              "ON CONFLICT DO NOTHING")),
          blocks_(connection.prepare(
              "INSERT OR IGNORE INTO blocks(id, message_id, sequence, type, content, language, tool_name, "
              "tool_call_id, file_path, original_size, truncated, content_hash, extra_json) "
              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")),
          documents_(connection) {}

    void write(const NormalizedMessage& message) {
        if (!insertMessage(message)) {
            return;
        }
        for (size_t position = 0; position < message.blocks.size(); ++position) {
            const auto& block = message.blocks[position];
            const bool inserted = insertBlock(message, block, static_cast<std::int64_t>(position));
            if (searchable_ && inserted && isSearchableBlock(message.role, block.type)) {
                addSearchDocument(message, block);
            }
        }
    }

private:
    // False when the session already holds another message under the same source message id: a
    // record id that the file repeats under another session id. The message stored first stays,
    // and the repeat is skipped with its blocks rather than failing the batch on every pass.
    bool insertMessage(const NormalizedMessage& message) {
        messages_.run({message.id, sessionID_, message.sourceMessageID, std::string(rawValue(message.role)),
                       message.model, message.sequence, message.parentID, message.createdAt});
        return connection_.changes() > 0;
    }

    // True when the block was new.
    bool insertBlock(const NormalizedMessage& message, const NormalizedBlock& block, std::int64_t position) {
        blocks_.run({block.id, message.id, position, std::string(rawValue(block.type)), block.content,
                     block.language, block.toolName, block.toolCallID, block.filePath, block.originalSize,
                     block.truncated, block.contentHash, block.extraJSON});
        return connection_.changes() > 0;
    }

    void addSearchDocument(const NormalizedMessage& message, const NormalizedBlock& block) {
        SearchDocument document;
        document.sessionID = sessionID_;
        document.messageID = message.id;
        document.blockID = block.id;
        document.source = std::string(rawValue(source));
        document.titleText = facts_.title.value_or(std::string(untitledSession));
        document.projectText = facts_.projectName;
        document.bodyText = block.content;
        document.indexText = makeSearchIndexText(makeSearchDocumentText(
            {document.titleText, facts_.projectName, block.toolName, block.filePath, block.content}));
        document.createdAt = message.createdAt;
        document.updatedAt = message.createdAt;
        documents_.insert(document);
    }

    SQLiteConnection& connection_;
    const std::string& sessionID_;
    const BatchFacts& facts_;
    bool searchable_;
    SQLiteStatement messages_;
    SQLiteStatement blocks_;
    SearchDocumentWriter documents_;
};

void writeMessages(SQLiteConnection& connection, const std::vector<ParsedClaudeEvent>& events,
                   const SourceSessionDescriptor& descriptor, const std::string& sessionID, const BatchFacts& facts) {
    const auto hasMessage = [](const ParsedClaudeEvent& event) { return event.message.has_value(); };
    // An unchanged file writes an empty batch on every pass: it prepares nothing it would not run.
    if (std::none_of(events.begin(), events.end(), hasMessage)) {
        return;
    }
    BatchMessageWriter messages(connection, descriptor, sessionID, facts);
    for (const auto& event : events) {
        if (event.message) {
            messages.write(*event.message);
        }
    }
}

void upsertCursor(SQLiteConnection& connection, const SourceSessionDescriptor& descriptor, const SourceCursor& cursor,
                  Timestamp timestamp) {
    connection.run(
        "INSERT INTO source_cursors(source, source_item_key, source_path, inode, file_size, mtime, byte_offset, "
        "parser_version, partial_buffer, fingerprint, updated_at) VALUES ('claude-code', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
        "ON CONFLICT(source, source_item_key) DO UPDATE SET "
        "inode = excluded.inode, file_size = excluded.file_size, mtime = excluded.mtime, "
        "byte_offset = excluded.byte_offset, parser_version = excluded.parser_version, "
        "partial_buffer = excluded.partial_buffer, fingerprint = excluded.fingerprint, updated_at = excluded.updated_at",
        {keyText(descriptor), keyText(descriptor), cursor.inode, cursor.fileSize, cursor.mtime, cursor.byteOffset,
         cursor.parserVersion, toBytes(cursor.partialBuffer), cursor.fingerprint, timestamp});
}

// Writes one batch inside its open transaction; false when the session is blocked, and then
// nothing of the batch is written, not even its cursor.
bool writeBatch(SQLiteConnection& connection, const std::vector<ParsedClaudeEvent>& events,
                const SourceSessionDescriptor& descriptor, const std::string& sessionID, const SourceCursor& cursor) {
    if (isSessionImportBlocked(connection, source, descriptor.sourceSessionID)) {
        return false;
    }
    const Timestamp timestamp = now();
    const BatchFacts facts = batchFacts(events);
    upsertSession(connection, descriptor, sessionID, facts, timestamp);
    if (descriptor.isSubagent) {
        connection.run("DELETE FROM search_documents WHERE session_id=?", {sessionID});
    }
    writeMessages(connection, events, descriptor, sessionID, facts);
    upsertCursor(connection, descriptor, cursor, timestamp);
    return true;
}

// Discards the session before it is read again from the start. Rows that other files of the
// same session id contributed go with it, so their cursors go too and those files are read again.
void discardSession(SQLiteConnection& connection, const SourceSessionDescriptor& descriptor,
                    const std::string& sessionID) {
    connection.run("DELETE FROM sessions WHERE id = ?", {sessionID});
    auto statement = connection.prepare(
        "SELECT source_item_key FROM source_cursors WHERE source='claude-code' AND source_item_key <> ?");
    statement.bind({keyText(descriptor)});
    std::vector<std::string> siblings;
    while (statement.step()) {
        const auto key = statement.columnText(0).value_or(std::string());
        if (ClaudeCodeAdapter::isSessionFileName(std::filesystem::path(key).filename().string()) &&
            ClaudeCodeAdapter::describeSessionFile(key).sourceSessionID == descriptor.sourceSessionID) {
            siblings.push_back(key);
        }
    }
    statement.finalize();
    for (const auto& key : siblings) {
        connection.run("DELETE FROM source_cursors WHERE source='claude-code' AND source_item_key = ?", {key});
    }
}

// Parses the lines in order, dropping those that give nothing, and numbers the messages.
std::vector<ParsedClaudeEvent> parseLines(const ClaudeCodeParser& parser, const std::vector<std::string>& lines,
                                          const std::string& fallbackSessionID, std::int64_t& nextSequence) {
    std::vector<ParsedClaudeEvent> events;
    events.reserve(lines.size());
    for (const auto& line : lines) {
        if (auto event = parser.parseLine(line, fallbackSessionID)) {
            if (event->message) {
                event->message->sequence = nextSequence++;
            }
            events.push_back(std::move(*event));
        }
    }
    return events;
}

// One batch in one transaction; the first batch of a restart first discards the session.
// False when the session turned out to be blocked and nothing was written.
bool commitBatch(SQLiteConnection& connection, const std::vector<ParsedClaudeEvent>& events,
                 const SourceSessionDescriptor& descriptor, const std::string& sessionID, const SourceCursor& cursor,
                 bool restart) {
    bool written = false;
    connection.transaction([&] {
        if (restart) {
            if (isSessionImportBlocked(connection, source, descriptor.sourceSessionID)) {
                return;
            }
            discardSession(connection, descriptor, sessionID);
        }
        written = writeBatch(connection, events, descriptor, sessionID, cursor);
    });
    return written;
}

}  // namespace

ClaudeCodeImporter::ClaudeCodeImporter(std::shared_ptr<DatabaseWriter> writer, ClaudeCodeParser parser)
    : writer_(std::move(writer)), parser_(parser) {}

void ClaudeCodeImporter::importSession(const SourceSessionDescriptor& descriptor) const {
    const std::string sessionID = sessionIdentifier(source, descriptor.sourceSessionID);
    const ImportStart start = writer_->performAndWait([&](SQLiteConnection& connection) {
        ImportStart result;
        result.blocked = isSessionImportBlocked(connection, source, descriptor.sourceSessionID);
        if (!result.blocked) {
            result.cursor = loadCursor(connection, keyText(descriptor));
            result.nextSequence =
                connection.scalarInt("SELECT COALESCE(MAX(sequence) + 1, 0) FROM messages WHERE session_id = ?", {sessionID});
        }
        return result;
    });
    if (start.blocked) {
        return;
    }

    StreamingJSONLReader reader(descriptor.path, start.cursor, chunkSize, parserVersion);
    bool restart = reader.resetRequired();
    std::int64_t nextSequence = restart ? 0 : start.nextSequence;

    while (true) {
        JSONLBatch batch = reader.nextBatch(linesPerBatch);
        const auto events = parseLines(parser_, batch.lines, descriptor.sourceSessionID, nextSequence);
        const bool written = writer_->performAndWait([&](SQLiteConnection& connection) {
            return commitBatch(connection, events, descriptor, sessionID, batch.cursor, restart);
        });
        // A session archived or deleted meanwhile stays as it was: the rest of the file waits.
        if (!written || batch.isComplete) {
            return;
        }
        restart = false;
    }
}

}  // namespace vellowstrand
