#include "sources/OpenCodeImporter.hpp"

#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "ingest/Identifiers.hpp"
#include "ingest/ImportGuard.hpp"
#include "ingest/MessageRowWriter.hpp"
#include "ingest/MessageTimes.hpp"
#include "ingest/ReadInChunks.hpp"
#include "ingest/SourceRows.hpp"
#include "platform/ProcessMemory.hpp"
#include "platform/Sha256.hpp"
#include "sources/OpenCodeCommandError.hpp"

namespace vellowstrand {

namespace {

constexpr SourceKind source = SourceKind::openCode;

std::optional<Timestamp> storedTime(const std::optional<OpenCodeTime>& time) {
    return time ? std::optional<Timestamp>(wholeSeconds(*time)) : std::nullopt;
}

MessageRowWriter::SearchTitles searchTitles(const ParsedOpenCodeSnapshot& snapshot) {
    return MessageRowWriter::SearchTitles::of(snapshot.title, projectNameOfPath(snapshot.cwd));
}

}  // namespace

OpenCodeImporter::OpenCodeImporter(std::shared_ptr<DatabaseWriter> writer, OpenCodeAdapter adapter,
                                   OpenCodeParser parser, std::shared_ptr<ByteBudget> exportBudget)
    : writer_(std::move(writer)),
      adapter_(std::move(adapter)),
      parser_(parser),
      exportBudget_(std::move(exportBudget)) {}

std::string OpenCodeImporter::fingerprint(const OpenCodeSessionDescriptor& descriptor) {
    const std::int64_t updated = descriptor.updatedAt ? wholeMilliseconds(*descriptor.updatedAt) : 0;
    return "v" + std::to_string(parserVersion) + ":" + std::to_string(updated) + ":" +
           descriptor.title.value_or("") + ": " + descriptor.directory.value_or("");
}

bool OpenCodeImporter::isBlockedOrUnchanged(const OpenCodeSessionDescriptor& descriptor,
                                            const std::string& fingerprint) const {
    return writer_->performImportReadAndWait([&](SQLiteConnection& connection) {
        if (isSessionImportBlocked(connection, source, descriptor.id)) {
            return true;
        }
        return connection.scalarInt(
                   "SELECT COUNT(*) FROM sessions WHERE source='opencode' AND source_session_id=? "
                   "AND source_fingerprint=?",
                   {descriptor.id, fingerprint}) > 0;
    });
}

std::vector<OpenCodeSessionDescriptor> OpenCodeImporter::sessionsToImport(
    std::vector<OpenCodeSessionDescriptor> sessions) const {
    using Fingerprints = std::unordered_map<std::string, std::string>;
    std::pair<std::unordered_set<std::string>, Fingerprints> stored;
    try {
        stored = readInOneTransaction(*writer_, [](SQLiteConnection& connection) {
            auto statement = connection.prepare(
                "SELECT source_session_id, source_fingerprint FROM sessions "
                "WHERE source='opencode' AND source_fingerprint IS NOT NULL");
            Fingerprints fingerprints;
            while (statement.step()) {
                fingerprints.emplace(statement.columnText(0).value_or(""), statement.columnText(1).value_or(""));
            }
            return std::pair(blockedSourceSessionIDs(connection, source), std::move(fingerprints));
        });
    } catch (const SQLiteFailure&) {
        // Each import meets the failure again and reports it.
        return sessions;
    }
    // Named references: the lambda below captures them, and clang before 16 cannot capture a
    // structured binding.
    const auto& blocked = stored.first;
    const auto& fingerprints = stored.second;
    std::erase_if(sessions, [&](const OpenCodeSessionDescriptor& session) {
        const auto found = fingerprints.find(session.id);
        return blocked.contains(session.id) || (found != fingerprints.end() && found->second == fingerprint(session));
    });
    return sessions;
}

void OpenCodeImporter::importSession(const OpenCodeSessionDescriptor& descriptor, std::stop_token stop) const {
    // The allocator keeps what a thread freed in that thread's arena, so each lane kept the
    // largest export it had parsed (756 MB for a home of 16 MB exports); a large one's memory is
    // given back once it is written, which takes milliseconds beside its parse.
    if (importExport(descriptor, std::move(stop)) >= largeExportBytes) {
        returnFreeMemoryToSystem();
    }
}

std::uint64_t OpenCodeImporter::importExport(const OpenCodeSessionDescriptor& descriptor, std::stop_token stop) const {
    const std::string sessionFingerprint = fingerprint(descriptor);
    if (isBlockedOrUnchanged(descriptor, sessionFingerprint)) {
        return 0;
    }
    ByteBudget::Share share;
    std::string exported =
        adapter_.client().exportSession(descriptor.id, descriptor.directory, stop, [&](std::uint64_t bytes) {
            share = exportBudget_->take(bytes, stop);
            // A large export, parsed, takes several times its size: the writer's catch-up cache
            // (128 MB) sheds half once the batch it is writing ends, or the two together passed
            // 300 MB. Its batch, written once the text and the parser's memory are gone, has the
            // whole cache again.
            if (bytes >= largeExportBytes && !stop.stop_requested()) {
                writer_->shedCatchUpCache();
            }
        });
    // A stop that came while the export waited for its share ends the import; the pass says why.
    if (stop.stop_requested()) {
        return 0;
    }
    const auto snapshot = parser_.parse(exported, descriptor);
    if (!snapshot) {
        throw OpenCodeCommandError::invalidJSON();
    }
    const std::string exportHash = sha256Hex(exported);
    const std::string sessionID = sessionIdentifier(source, snapshot->sessionID);
    const auto byteCount = static_cast<std::uint64_t>(exported.size());
    // The parsed snapshot is all the batch needs: the text goes before it is written.
    std::string().swap(exported);
    // Made here, not in the batch: they were a third of the writer's time for a large export.
    const auto indexTexts = MessageRowWriter::indexTexts(snapshot->messages, searchTitles(*snapshot));
    // The snapshot replaces the session whole, in one batch of the writer's commit group.
    writer_->performImportBatch([&](SQLiteConnection& connection) {
        // The next export is read and parsed while this one is written: one after the other,
        // a home of 16 MB exports took a fifth longer than eight exports at once.
        share = ByteBudget::Share();
        // An archive or delete may have landed while the tool ran.
        if (isSessionImportBlocked(connection, source, descriptor.id)) {
            return;
        }
        deleteReplacedSessions(connection, "SELECT id FROM sessions WHERE source='opencode' AND source_session_id=?",
                               {descriptor.id});
        insertSnapshot(*snapshot, indexTexts, sessionID, sessionFingerprint, exportHash,
                       static_cast<std::int64_t>(byteCount), connection);
    }).get();
    return byteCount;
}

void OpenCodeImporter::insertSnapshot(const ParsedOpenCodeSnapshot& snapshot, const std::vector<std::string>& indexTexts,
                                      const std::string& sessionID, const std::string& fingerprint,
                                      const std::string& exportHash, std::int64_t exportByteCount,
                                      SQLiteConnection& connection) {
    const Timestamp now = currentTimestamp();
    auto titles = searchTitles(snapshot);
    const auto project = titles.projectText;
    const auto lastMessageAt = MessageTimes::of(snapshot.messages).lastActivity;
    connection.run(
        "INSERT INTO sessions(id, source, source_session_id, session_kind, title, agent_title, cwd, project_name, "
        "created_at, updated_at, parser_version, source_fingerprint, imported_at, last_indexed_at, "
        "source_updated_at, last_message_at) VALUES (?, 'opencode', ?, 'coding', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {sessionID, snapshot.sessionID, snapshot.title, snapshot.title, snapshot.cwd, project,
         storedTime(snapshot.createdAt), lastMessageAt, parserVersion, fingerprint, now, now,
         storedTime(snapshot.updatedAt), lastMessageAt});
    // The parser gives no language or extra JSON, so the rows hold none. An export that repeats a
    // message id, or a part id within a message, keeps the first copy: failing on it would keep
    // the whole session out of the archive on every pass.
    MessageRowWriter(connection, source, sessionID, MessageRowWriter::StoredMessage::keep, std::move(titles))
        .write(snapshot.messages, indexTexts);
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
