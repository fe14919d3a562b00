/*
 * Moves cursors between `source_cursors` rows and SourceCursor values, clears sessions about to be
 * replaced, and derives a project name from a path. Both cursor loaders select the same column
 * list and decode it with one helper, so a single lookup and a bulk read give equal results.
 * Saving writes one row per source and item key, which is the pair the single lookup selects by.
 */
#include "ingest/SourceRows.hpp"


namespace vellowstrand {

namespace {

// The order here fixes the column indexes 0 to 7 read in storedCursorOfRow, so a column added or
// moved must change in both places. The saving statement names its own columns and is not tied to
// this order.
constexpr std::string_view storedCursorColumns =
    "inode, file_size, mtime, byte_offset, partial_buffer, parser_version, fingerprint, updated_at";

// The cursor in the first columns of the statement's row, in the order of `storedCursorColumns`.
StoredSourceCursor storedCursorOfRow(const SQLiteStatement& statement) {
    StoredSourceCursor stored;
    SourceCursor& cursor = stored.cursor;
    cursor.inode = statement.columnText(0);
    cursor.fileSize = statement.columnInt64(1);
    cursor.mtime = statement.columnInt64(2);
    cursor.byteOffset = statement.columnInt64(3);
    // Read as a blob, not as text: the buffer holds raw bytes of an unfinished line, which may
    // stop in the middle of a UTF-8 character or contain a zero byte.
    const Bytes partial = statement.columnBlob(4);
    cursor.partialBuffer.assign(partial.begin(), partial.end());
    cursor.parserVersion = static_cast<int>(statement.columnInt64(5));
    cursor.fingerprint = statement.columnText(6);
    stored.savedAt = statement.columnInt64(7);
    return stored;
}

}  // namespace

std::optional<StoredSourceCursor> loadStoredSourceCursor(SQLiteConnection& connection, SourceKind source,
                                                         const std::string& key) {
    // Built once and reused, so each call hands the connection the same SQL text for its cached
    // statement.
    static const std::string select =
        "SELECT " + std::string(storedCursorColumns) + " FROM source_cursors WHERE source=? AND source_item_key=?";
    return connection.readCached(select, {std::string(rawValue(source)), key},
                                 [](SQLiteStatement& statement) -> std::optional<StoredSourceCursor> {
                                     if (!statement.step()) {
                                         return std::nullopt;
                                     }
                                     return storedCursorOfRow(statement);
                                 });
}

std::unordered_map<std::string, StoredSourceCursor> loadStoredSourceCursors(SQLiteConnection& connection,
                                                                            SourceKind source) {
    auto statement = connection.prepare("SELECT " + std::string(storedCursorColumns) +
                                        ", source_item_key FROM source_cursors WHERE source=?");
    statement.bind({std::string(rawValue(source))});
    std::unordered_map<std::string, StoredSourceCursor> cursors;
    while (statement.step()) {
        // The key is selected after the eight shared columns, hence index 8; extending the shared
        // list shifts it.
        cursors.insert_or_assign(statement.columnText(8).value_or(std::string()), storedCursorOfRow(statement));
    }
    return cursors;
}

std::optional<SourceCursor> loadSourceCursor(SQLiteConnection& connection, SourceKind source, const std::string& key) {
    auto stored = loadStoredSourceCursor(connection, source, key);
    // Drops the save time and moves the cursor out, so the partial buffer is not copied.
    return stored ? std::optional<SourceCursor>(std::move(stored->cursor)) : std::nullopt;
}

void saveSourceCursor(SQLiteConnection& connection, SourceKind source, const std::string& key,
                      const SourceCursor& cursor, Timestamp now) {
    // The key is bound twice, as item key and as `source_path`. The update list leaves
    // `source_path` out, which is why a conflict keeps the first value. ON CONFLICT needs a unique
    // constraint on exactly (source, source_item_key). The values follow the column list of the
    // INSERT, where the parser version comes before the partial buffer, unlike in the shared list.
    connection.cachedStatement(
        "INSERT INTO source_cursors(source, source_item_key, source_path, inode, file_size, mtime, byte_offset, "
        "parser_version, partial_buffer, fingerprint, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
        "ON CONFLICT(source, source_item_key) DO UPDATE SET "
        "inode = excluded.inode, file_size = excluded.file_size, mtime = excluded.mtime, "
        "byte_offset = excluded.byte_offset, parser_version = excluded.parser_version, "
        "partial_buffer = excluded.partial_buffer, fingerprint = excluded.fingerprint, updated_at = excluded.updated_at")
        .run({std::string(rawValue(source)), key, key, cursor.inode, cursor.fileSize, cursor.mtime, cursor.byteOffset,
         cursor.parserVersion, Bytes(cursor.partialBuffer.begin(), cursor.partialBuffer.end()), cursor.fingerprint,
         now});
}

void deleteReplacedSessions(SQLiteConnection& connection, const std::string& selectIDs,
                            const std::vector<SQLiteValue>& values) {
    auto statement = connection.prepare(selectIDs);
    statement.bind(values);
    std::vector<std::string> ids;
    while (statement.step()) {
        ids.push_back(statement.columnText(0).value_or(std::string()));
    }
    // All ids are collected and the query is closed before the first delete, so no read is still
    // stepping through rows that the deletes remove.
    statement.finalize();
    for (const auto& id : ids) {
        // Messages and blocks follow by cascade, full-text rows by the documents' delete trigger:
        // no full-text rebuild, whose cost would grow with the whole archive.
        connection.run("DELETE FROM search_documents WHERE session_id=?", {id});
        connection.run("DELETE FROM sessions WHERE id=?", {id});
    }
}


// Works on the text alone and never looks at the disk. "/srv/work/app//" is trimmed to
// "/srv/work/app" and gives "app"; "app" has no slash and gives itself.
std::optional<std::string> projectNameOfPath(const std::optional<std::string>& cwd) {
    if (!cwd) {
        return std::nullopt;
    }
    const std::string_view path = *cwd;
    const auto end = path.find_last_not_of('/');
    // Nothing but slashes, or nothing at all: "///" gives "/", while an empty path gives an empty
    // name, which differs from an absent one.
    if (end == std::string_view::npos) {
        return path.empty() ? std::string() : std::string("/");
    }
    const auto trimmed = path.substr(0, end + 1);
    const auto slash = trimmed.find_last_of('/');
    return std::string(slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1));
}

}  // namespace vellowstrand
