#include "sources/OpenCodeImporter.hpp"

#include <algorithm>
#include <vector>

#include "ingest/Identifiers.hpp"
#include "ingest/ImportGuard.hpp"
#include "ingest/SourceRows.hpp"
#include "platform/Sha256.hpp"
#include "sources/OpenCodeCommandError.hpp"
#include "store/SearchDocumentWriter.hpp"
#include "store/SearchTokenizer.hpp"

namespace vellowstrand {

namespace {

constexpr std::string_view untitledSession = "Untitled Session";

std::optional<Timestamp> storedTime(const std::optional<OpenCodeTime>& time) {
    return time ? std::optional<Timestamp>(wholeSeconds(*time)) : std::nullopt;
}

std::optional<std::string> projectName(const std::optional<std::string>& directory) {
    return directory ? std::optional(projectNameOfPath(*directory)) : std::nullopt;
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

// Writes the messages of one snapshot with their blocks and search documents, each statement
// prepared once for the whole snapshot.
class SnapshotMessageWriter {
public:
    SnapshotMessageWriter(SQLiteConnection& connection, const ParsedOpenCodeSnapshot& snapshot,
                          const std::string& sessionID, const std::optional<std::string>& project)
        : connection_(connection),
          sessionID_(sessionID),
          project_(project),
          titleText_(snapshot.title.value_or(std::string(untitledSession))),
          messages_(connection.prepare(
              "INSERT OR IGNORE INTO messages(id, session_id, source_message_id, role, model, sequence, parent_id, "
              "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")),
          blocks_(connection.prepare(
              "INSERT OR IGNORE INTO blocks(id, message_id, sequence, type, content, language, tool_name, "
              "tool_call_id, file_path, original_size, truncated, content_hash, extra_json) "
              "VALUES (?, ?, ?, ?, ?, NULL, ?, ?, ?, ?, ?, ?, NULL)")),
          documents_(connection) {}

    // An export that repeats a message id, or a part id within a message, keeps the first copy:
    // failing on it would keep the whole session out of the archive on every pass.
    void write(const NormalizedMessage& message) {
        messages_.run({message.id, sessionID_, message.sourceMessageID, std::string(rawValue(message.role)),
                       message.model, message.sequence, message.parentID, message.createdAt});
        if (connection_.changes() == 0) {
            return;
        }
        for (size_t position = 0; position < message.blocks.size(); ++position) {
            const auto& block = message.blocks[position];
            blocks_.run({block.id, message.id, static_cast<std::int64_t>(position), std::string(rawValue(block.type)),
                         block.content, block.toolName, block.toolCallID, block.filePath, block.originalSize,
                         block.truncated, block.contentHash});
            if (connection_.changes() > 0 && isSearchableBlock(message.role, block.type)) {
                addSearchDocument(message, block);
            }
        }
    }

private:
    void addSearchDocument(const NormalizedMessage& message, const NormalizedBlock& block) {
        SearchDocument document;
        document.sessionID = sessionID_;
        document.messageID = message.id;
        document.blockID = block.id;
        document.source = std::string(rawValue(SourceKind::openCode));
        document.titleText = titleText_;
        document.projectText = project_;
        document.bodyText = block.content;
        document.indexText = makeSearchIndexText(
            makeSearchDocumentText({titleText_, project_, block.toolName, block.filePath, block.content}));
        document.createdAt = message.createdAt;
        document.updatedAt = message.createdAt;
        documents_.insert(document);
    }

    SQLiteConnection& connection_;
    const std::string& sessionID_;
    const std::optional<std::string>& project_;
    std::string titleText_;
    SQLiteStatement messages_;
    SQLiteStatement blocks_;
    SearchDocumentWriter documents_;
};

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
    SnapshotMessageWriter messages(connection, snapshot, sessionID, project);
    for (const auto& message : snapshot.messages) {
        messages.write(message);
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
