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

}  // namespace

void reconcileDeletedSessionFiles(SQLiteConnection& connection, SourceKind source) {
    const auto rows =
        readRows(connection, "SELECT id, source_path FROM sessions WHERE source=?", {std::string(rawValue(source))});
    for (const auto& [id, sourcePath] : rows) {
        if (isMissing(sourcePath)) {
            connection.run("UPDATE sessions SET is_deleted_at_source=1 WHERE id=?", {id});
        }
    }
}

void reconcileOpenCodeSessions(SQLiteConnection& connection, const std::set<std::string>& liveSessionIDs,
                               bool listingComplete) {
    const auto rows = readRows(connection, "SELECT id, source_session_id FROM sessions WHERE source='opencode'", {});
    for (const auto& [id, sourceSessionID] : rows) {
        const bool listed = liveSessionIDs.contains(sourceSessionID);
        if (listed || listingComplete) {
            connection.run("UPDATE sessions SET is_deleted_at_source=? WHERE id=?", {!listed, id});
        }
    }
}

}  // namespace vellowstrand
