#include "sources/GeminiCLIImporter.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <tuple>

#include "ingest/BatchFacts.hpp"
#include "ingest/FileError.hpp"
#include "ingest/Identifiers.hpp"
#include "ingest/ImportGuard.hpp"
#include "ingest/MessageRowWriter.hpp"
#include "ingest/ReadInChunks.hpp"
#include "ingest/RegularFile.hpp"
#include "ingest/SourceRows.hpp"
#include "platform/Sha256.hpp"
#include "sources/GeminiImportError.hpp"

namespace vellowstrand {

namespace {

constexpr SourceKind source = SourceKind::geminiCLI;
constexpr std::size_t minimumReadBytes = 65536;

// What the file system tells of the snapshot before it is opened; `mtime` in milliseconds.
struct SnapshotAttributes {
    std::optional<std::string> inode;
    std::int64_t size = 0;
    std::int64_t mtime = 0;
};

struct ImportStart {
    bool blocked = false;
    std::optional<SourceCursor> cursor;
};

std::string keyText(const SourceSessionDescriptor& descriptor) { return descriptor.path.string(); }

SnapshotAttributes readAttributes(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        throw FileError(FileError::Operation::inspect, path, errno);
    }
    SnapshotAttributes attributes;
    attributes.inode = std::to_string(status.st_ino);
    attributes.size = static_cast<std::int64_t>(status.st_size);
    // Cut toward zero below the millisecond, never rounded.
    const std::int64_t nanoseconds =
        static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
    attributes.mtime = nanoseconds / 1'000'000;
    return attributes;
}

bool isUnchanged(const std::optional<SourceCursor>& cursor, const SnapshotAttributes& attributes) {
    return cursor && cursor->inode == attributes.inode && cursor->fileSize == attributes.size &&
           cursor->mtime == attributes.mtime && cursor->parserVersion == GeminiCLIImporter::parserVersion;
}

ImportStart loadImportStart(SQLiteConnection& connection, const SourceSessionDescriptor& descriptor) {
    ImportStart start;
    start.blocked = isSessionImportBlocked(connection, source, descriptor.sourceSessionID);
    if (!start.blocked) {
        start.cursor = loadSourceCursor(connection, source, keyText(descriptor));
    }
    return start;
}

// An import would find the session blocked, or the file as its cursor describes it; a file that
// cannot be examined is left to the import, which reports it.
bool hasNothingToImport(const ImportStart& start, const SourceSessionDescriptor& descriptor) {
    if (start.blocked) {
        return true;
    }
    try {
        return isUnchanged(start.cursor, readAttributes(descriptor.path));
    } catch (const FileError&) {
        return false;
    }
}

// The whole file, refused when it holds more than the limit.
std::string readSnapshot(const std::filesystem::path& path, const SnapshotAttributes& attributes) {
    constexpr auto limit = static_cast<std::size_t>(GeminiCLIImporter::snapshotSizeLimit);
    RegularFile file(path);
    std::string bytes;
    const std::size_t chunk = std::max(static_cast<std::size_t>(attributes.size) + 1, minimumReadBytes);
    while (bytes.size() <= limit) {
        std::string piece = file.read(std::min(chunk, limit + 1 - bytes.size()));
        if (piece.empty()) {
            return bytes;
        }
        if (bytes.empty()) {
            bytes = std::move(piece);
        } else {
            bytes += piece;
        }
    }
    throw GeminiImportError::snapshotTooLarge(attributes.size);
}

bool isBlocked(SQLiteConnection& connection, const SourceSessionDescriptor& descriptor,
               const ParsedGeminiSnapshot& snapshot) {
    return isSessionImportBlocked(connection, source, descriptor.sourceSessionID) ||
           (snapshot.sessionID != descriptor.sourceSessionID &&
            isSessionImportBlocked(connection, source, snapshot.sessionID));
}

// Gemini CLI can leave several checkpoint copies of one chat; the newest one is kept: the latest
// "lastUpdated", then the latest modification time. A copy stored from another file that is
// strictly newer stays, so an older copy never replaces it, whatever the order of the files.
bool isOlderThanAStoredCopy(SQLiteConnection& connection, const SourceSessionDescriptor& descriptor,
                            const ParsedGeminiSnapshot& snapshot, std::int64_t modified) {
    auto statement = connection.prepare(
        "SELECT s.source_updated_at, c.mtime FROM sessions s LEFT JOIN source_cursors c "
        "ON c.source = 'gemini-cli' AND c.source_item_key = s.source_path "
        "WHERE s.source = 'gemini-cli' AND s.source_session_id = ? AND s.source_path <> ?");
    statement.bind({snapshot.sessionID, keyText(descriptor)});
    while (statement.step()) {
        const auto storedUpdated =
            statement.columnIsNull(0) ? std::nullopt : std::optional<Timestamp>(statement.columnInt64(0));
        const std::int64_t storedModified = statement.columnInt64(1);
        if (std::tie(snapshot.updatedAt, modified) < std::tie(storedUpdated, storedModified)) {
            return true;
        }
    }
    return false;
}

void insertSession(SQLiteConnection& connection, const ParsedGeminiSnapshot& snapshot,
                   const SourceSessionDescriptor& descriptor, const std::string& sessionID,
                   const std::optional<std::string>& projectName, Timestamp now) {
    const MessageTimes times = BatchFacts::of(snapshot.events).times;
    connection.run(
        "INSERT INTO sessions(id, source, source_session_id, session_kind, title, agent_title, source_path, cwd, "
        "project_name, created_at, updated_at, parser_version, imported_at, last_indexed_at, source_updated_at, "
        "last_message_at) VALUES (?, 'gemini-cli', ?, 'coding', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {sessionID, snapshot.sessionID, snapshot.title, snapshot.title, keyText(descriptor), descriptor.cwd,
         projectName, snapshot.createdAt ? snapshot.createdAt : times.earliest, times.lastActivity,
         GeminiCLIImporter::parserVersion, now, now, snapshot.updatedAt, times.lastActivity});
}

MessageRowWriter::SearchTitles searchTitles(const ParsedGeminiSnapshot& snapshot,
                                            const SourceSessionDescriptor& descriptor) {
    return MessageRowWriter::SearchTitles::of(snapshot.title, projectNameOfPath(descriptor.cwd));
}

// The parser gives no language, file path or parent message, so the rows hold none. A snapshot
// that repeats a message id keeps its first copy. The index texts were made of the snapshot
// beforehand.
void writeSnapshot(SQLiteConnection& connection, const ParsedGeminiSnapshot& snapshot,
                   const SourceSessionDescriptor& descriptor, const std::string& sessionID, const SourceCursor& cursor,
                   const std::vector<std::string>& indexTexts) {
    const Timestamp now = currentTimestamp();
    const auto titles = searchTitles(snapshot, descriptor);
    insertSession(connection, snapshot, descriptor, sessionID, titles.projectText, now);
    MessageRowWriter(connection, source, sessionID, MessageRowWriter::StoredMessage::keep, titles)
        .write(snapshot.events, indexTexts);
    saveSourceCursor(connection, source, keyText(descriptor), cursor, now);
}

}  // namespace

GeminiCLIImporter::GeminiCLIImporter(std::shared_ptr<DatabaseWriter> writer, GeminiCLIParser parser)
    : writer_(std::move(writer)), parser_(parser) {}

void GeminiCLIImporter::importSession(const SourceSessionDescriptor& descriptor) const {
    const ImportStart start =
        writer_->performImportReadAndWait([&](SQLiteConnection& connection) { return loadImportStart(connection, descriptor); });
    if (start.blocked) {
        return;
    }
    const SnapshotAttributes attributes = readAttributes(descriptor.path);
    if (isUnchanged(start.cursor, attributes)) {
        return;
    }
    if (attributes.size > snapshotSizeLimit) {
        throw GeminiImportError::snapshotTooLarge(attributes.size);
    }
    const std::string bytes = readSnapshot(descriptor.path, attributes);
    const auto snapshot = parser_.parse(bytes, descriptor.sourceSessionID, descriptor.cwd);
    if (!snapshot) {
        throw GeminiImportError::invalidSnapshot();
    }
    const std::string sessionID = sessionIdentifier(source, snapshot->sessionID);
    SourceCursor cursor;
    cursor.inode = attributes.inode;
    cursor.fileSize = attributes.size;
    cursor.mtime = attributes.mtime;
    cursor.byteOffset = attributes.size;
    cursor.parserVersion = parserVersion;
    cursor.fingerprint = sha256Hex(bytes);
    const auto indexTexts = MessageRowWriter::indexTexts(snapshot->events, searchTitles(*snapshot, descriptor));

    // One snapshot, whole or not at all, in the writer's commit group.
    writer_
        ->performImportBatch([&](SQLiteConnection& connection) {
            // The snapshot may name a session other than its file name or head did.
            if (isBlocked(connection, descriptor, *snapshot)) {
                return;
            }
            if (isOlderThanAStoredCopy(connection, descriptor, *snapshot, attributes.mtime)) {
                // What this file held before goes; its cursor keeps it from being read again unchanged.
                deleteReplacedSessions(connection, "SELECT id FROM sessions WHERE source='gemini-cli' AND source_path=?",
                                       {keyText(descriptor)});
                saveSourceCursor(connection, source, keyText(descriptor), cursor, currentTimestamp());
                return;
            }
            // The sessions stored from this file and the one stored under the snapshot's session
            // id from another file (a moved or copied snapshot, or an older copy) make way for it.
            deleteReplacedSessions(
                connection, "SELECT id FROM sessions WHERE source='gemini-cli' AND (source_path=? OR source_session_id=?)",
                {keyText(descriptor), snapshot->sessionID});
            writeSnapshot(connection, *snapshot, descriptor, sessionID, cursor, indexTexts);
        })
        .get();
}

std::vector<SourceSessionDescriptor> GeminiCLIImporter::sessionsToImport(
    std::vector<SourceSessionDescriptor> descriptors) const {
    std::vector<ImportStart> starts;
    try {
        starts = readInChunks(*writer_, descriptors, loadImportStart);
    } catch (const SQLiteFailure&) {
        // Each import meets the failure again and reports it for its own file.
        return descriptors;
    }
    std::vector<SourceSessionDescriptor> kept;
    for (std::size_t index = 0; index < descriptors.size(); ++index) {
        if (!hasNothingToImport(starts[index], descriptors[index])) {
            kept.push_back(std::move(descriptors[index]));
        }
    }
    return kept;
}

}  // namespace vellowstrand
