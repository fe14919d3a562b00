#include "ingest/SourceReconciliation.hpp"

#include <filesystem>
#include <utility>
#include <vector>

namespace vellowstrand {

namespace {

using Row = std::pair<std::string, std::string>;

// Every row is read before any is changed.
std::vector<Row> readRows(SQLiteConnection& connection, const std::string& sql, const std::vector<SQLiteValue>& values) {
    auto statement = connection.prepare(sql);
    statement.bind(values);
    std::vector<Row> rows;
    while (statement.step()) {
        rows.emplace_back(statement.columnText(0).value_or(""), statement.columnText(1).value_or(""));
    }
    return rows;
}

// Only a definite "not found" counts as gone: a path that cannot be examined (a folder
// without permission, say) may still hold the file.
bool isMissing(const std::string& path) {
    std::error_code error;
    return std::filesystem::status(path, error).type() == std::filesystem::file_type::not_found;
}

// Sets a session's gone-at-source flag. A row that already holds the value is not written, so a
// pass over an unchanged source writes nothing.
SQLiteStatement flagUpdate(SQLiteConnection& connection) {
    return connection.prepare("UPDATE sessions SET is_deleted_at_source=?1 WHERE id=?2 AND is_deleted_at_source IS NOT ?1");
}

}  // namespace

void reconcileDeletedSessionFiles(SQLiteConnection& connection, SourceKind source,
                                  const std::unordered_set<std::string>& foundPaths) {
    const auto rows =
        readRows(connection, "SELECT id, source_path FROM sessions WHERE source=?", {std::string(rawValue(source))});
    auto update = flagUpdate(connection);
    for (const auto& [id, sourcePath] : rows) {
        if (!foundPaths.contains(sourcePath) && isMissing(sourcePath)) {
            update.run({true, id});
        }
    }
}

void reconcileOpenCodeSessions(SQLiteConnection& connection, const std::set<std::string>& liveSessionIDs,
                               bool listingComplete) {
    const auto rows = readRows(connection, "SELECT id, source_session_id FROM sessions WHERE source='opencode'", {});
    auto update = flagUpdate(connection);
    for (const auto& [id, sourceSessionID] : rows) {
        const bool listed = liveSessionIDs.contains(sourceSessionID);
        if (listed || listingComplete) {
            update.run({!listed, id});
        }
    }
}

}  // namespace vellowstrand
