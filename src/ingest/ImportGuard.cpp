/*
 * Tells which sessions an import must leave alone, one by one or for a whole source; both forms
 * must apply the same two conditions, or discovery would skip other sessions than the commit does.
 */
#include "ingest/ImportGuard.hpp"

#include <string>

namespace vellowstrand {

bool isSessionImportBlocked(SQLiteConnection& connection, SourceKind source, std::string_view sourceSessionID) {
    const std::vector<SQLiteValue> key{std::string(rawValue(source)), std::string(sourceSessionID)};
    if (connection.cachedScalarInt("SELECT COUNT(*) FROM session_tombstones WHERE source=? AND source_session_id=?", key) > 0) {
        return true;
    }
    return connection.cachedScalarInt(
               "SELECT COUNT(*) FROM sessions WHERE source=? AND source_session_id=? AND archived_at IS NOT NULL", key) > 0;
}

std::unordered_set<std::string> blockedSourceSessionIDs(SQLiteConnection& connection, SourceKind source) {
    // Both halves share the one value bound to ?1; UNION ALL may yield an id twice, and the set
    // keeps it once.
    auto statement = connection.prepare(
        "SELECT source_session_id FROM session_tombstones WHERE source=?1 UNION ALL "
        "SELECT source_session_id FROM sessions WHERE source=?1 AND archived_at IS NOT NULL");
    statement.bind({std::string(rawValue(source))});
    std::unordered_set<std::string> ids;
    while (statement.step()) {
        ids.insert(statement.columnText(0).value_or(std::string()));
    }
    return ids;
}

}  // namespace vellowstrand
