#include "sources/OpenCodeImporter.hpp"

#include <algorithm>
#include <chrono>
#include <vector>

#include "ingest/Identifiers.hpp"
#include "ingest/ImportGuard.hpp"
#include "platform/Sha256.hpp"
#include "sources/OpenCodeCommandError.hpp"
#include "store/SearchDocument.hpp"
#include "store/SearchTokenizer.hpp"

namespace vellowstrand {

namespace {

constexpr std::string_view untitledSession = "Untitled Session";

Timestamp currentTimestamp() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::optional<Timestamp> storedTime(const std::optional<OpenCodeTime>& time) {
    return time ? std::optional<Timestamp>(wholeSeconds(*time)) : std::nullopt;
}

// The final name of a path, a trailing slash ignored; the root gives "/".
std::optional<std::string> projectName(const std::optional<std::string>& directory) {
    if (!directory) {
        return std::nullopt;
    }
    const std::string_view path = *directory;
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

// The newest time of a user or assistant message that holds text or code.
std::optional<Timestamp> lastActivity(const std::vector<NormalizedMessage>& messages) {
    std::optional<Timestamp> latest;
    for (const auto& message : messages) {
        if (message.createdAt && hasSearchableBlock(message)) {
            latest = std::max(latest.value_or(*message.createdAt), *message.createdAt);
        }
    }
    return latest;
}

void deleteStoredSession(SQLiteConnection& connection, std::string_view sourceSessionID) {
    std::vector<std::string> ids;
    auto statement = connection.prepare("SELECT id FROM sessions WHERE source='opencode' AND source_session_id=?");
    statement.bind({std::string(sourceSessionID)});
    while (statement.step()) {
        ids.push_back(statement.columnText(0).value_or(""));
    }
    statement.finalize();
    for (const auto& id : ids) {
        // Messages and blocks follow by cascade, full-text rows by the documents' delete trigger.
        connection.run("DELETE FROM search_documents WHERE session_id=?", {id});
        connection.run("DELETE FROM sessions WHERE id=?", {id});
    }
    if (!ids.empty()) {
        connection.execute("INSERT INTO search_fts(search_fts) VALUES ('rebuild')");
    }
}

void insertMessage(SQLiteConnection& connection, const ParsedOpenCodeSnapshot& snapshot, const std::string& sessionID,
                   const NormalizedMessage& message, const std::optional<std::string>& project) {
    connection.run(
        "INSERT INTO messages(id, session_id, source_message_id, role, model, sequence, parent_id, created_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        {message.id, sessionID, message.sourceMessageID, std::string(rawValue(message.role)), message.model,
         message.sequence, message.parentID, message.createdAt});
    const std::string titleText = snapshot.title.value_or(std::string(untitledSession));
    std::int64_t position = 0;
    for (const auto& block : message.blocks) {
        connection.run(
            "INSERT INTO blocks(id, message_id, sequence, type, content, language, tool_name, tool_call_id, "
            "file_path, original_size, truncated, content_hash, extra_json) "
            "VALUES (?, ?, ?, ?, ?, NULL, ?, ?, ?, ?, ?, ?, NULL)",
            {block.id, message.id, position++, std::string(rawValue(block.type)), block.content, block.toolName,
             block.toolCallID, block.filePath, block.originalSize, block.truncated, block.contentHash});
        if (!isSearchableBlock(message.role, block.type)) {
            continue;
        }
        const std::string documentText =
            makeSearchDocumentText({titleText, project, block.toolName, block.filePath, block.content});
        insertSearchDocument(connection, {.sessionID = sessionID,
                                          .messageID = message.id,
                                          .blockID = block.id,
                                          .source = "opencode",
                                          .titleText = titleText,
                                          .projectText = project,
                                          .bodyText = block.content,
                                          .indexText = makeSearchIndexText(documentText),
                                          .createdAt = message.createdAt,
                                          .updatedAt = message.createdAt});
    }
}

}  // namespace

OpenCodeImporter::OpenCodeImporter(std::shared_ptr<DatabaseWriter> writer, OpenCodeAdapter adapter,
                                   OpenCodeParser parser)
    : writer_(std::move(writer)), adapter_(std::move(adapter)), parser_(parser) {}

std::string OpenCodeImporter::fingerprint(const OpenCodeSessionDescriptor& descriptor) {
    const std::int64_t updated = descriptor.updatedAt ? wholeMilliseconds(*descriptor.updatedAt) : 0;
    return "v" + std::to_string(parserVersion) + ":" + std::to_string(updated) + ":" +
           descriptor.title.value_or("") + ": " + descriptor.directory.value_or("");
}

bool OpenCodeImporter::isBlockedOrUnchanged(const OpenCodeSessionDescriptor& descriptor,
                                            const std::string& fingerprint) const {
    return writer_
        ->perform([&](SQLiteConnection& connection) {
            if (isSessionImportBlocked(connection, SourceKind::openCode, descriptor.id)) {
                return true;
            }
            return connection.scalarInt(
                       "SELECT COUNT(*) FROM sessions WHERE source='opencode' AND source_session_id=? "
                       "AND source_fingerprint=?",
                       {descriptor.id, fingerprint}) > 0;
        })
        .get();
}

void OpenCodeImporter::importSession(const OpenCodeSessionDescriptor& descriptor) const {
    const std::string sessionFingerprint = fingerprint(descriptor);
    if (isBlockedOrUnchanged(descriptor, sessionFingerprint)) {
        return;
    }
    const std::string exported = adapter_.client().exportSession(descriptor.id, descriptor.directory);
    const auto snapshot = parser_.parse(exported, descriptor);
    if (!snapshot) {
        throw OpenCodeCommandError::invalidJSON();
    }
    const std::string exportHash = sha256Hex(exported);
    const std::string sessionID = sessionIdentifier(SourceKind::openCode, snapshot->sessionID);
    const auto byteCount = static_cast<std::int64_t>(exported.size());
    writer_
        ->perform([&](SQLiteConnection& connection) {
            connection.transaction([&] {
                // An archive or delete may have landed while the tool ran.
                if (isSessionImportBlocked(connection, SourceKind::openCode, descriptor.id)) {
                    return;
                }
                deleteStoredSession(connection, descriptor.id);
                insertSnapshot(*snapshot, sessionID, sessionFingerprint, exportHash, byteCount, connection);
            });
        })
        .get();
}

void OpenCodeImporter::insertSnapshot(const ParsedOpenCodeSnapshot& snapshot, const std::string& sessionID,
                                      const std::string& fingerprint, const std::string& exportHash,
                                      std::int64_t exportByteCount, SQLiteConnection& connection) {
    const Timestamp now = currentTimestamp();
    const auto project = projectName(snapshot.cwd);
    const auto lastMessageAt = lastActivity(snapshot.messages);
    connection.run(
        "INSERT INTO sessions(id, source, source_session_id, session_kind, title, agent_title, cwd, project_name, "
        "created_at, updated_at, parser_version, source_fingerprint, imported_at, last_indexed_at, "
        "source_updated_at, last_message_at) VALUES (?, 'opencode', ?, 'coding', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {sessionID, snapshot.sessionID, snapshot.title, snapshot.title, snapshot.cwd, project,
         storedTime(snapshot.createdAt), lastMessageAt, parserVersion, fingerprint, now, now,
         storedTime(snapshot.updatedAt), lastMessageAt});
    for (const auto& message : snapshot.messages) {
        insertMessage(connection, snapshot, sessionID, message, project);
    }
    connection.run(
        "INSERT INTO source_cursors(source, source_item_key, file_size, byte_offset, parser_version, partial_buffer, "
        "fingerprint, updated_at) VALUES ('opencode', ?, ?, ?, ?, ?, ?, ?) "
        "ON CONFLICT(source, source_item_key) DO UPDATE SET file_size = excluded.file_size, "
        "byte_offset = excluded.byte_offset, parser_version = excluded.parser_version, "
        "partial_buffer = excluded.partial_buffer, fingerprint = excluded.fingerprint, "
        "updated_at = excluded.updated_at",
        {snapshot.sessionID, exportByteCount, exportByteCount, parserVersion, Bytes(), exportHash, now});
}

}  // namespace vellowstrand
