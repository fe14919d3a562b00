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

}  // namespace vellowstrand
