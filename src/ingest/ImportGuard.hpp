#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

#include "store/DomainTypes.hpp"
#include "store/SQLiteConnection.hpp"

namespace vellowstrand {

// True when the session was deleted permanently (tombstoned) or is archived: indexing must not
// touch it. Runs on the writer's connection, also inside an open transaction; throws SQLiteFailure.
bool isSessionImportBlocked(SQLiteConnection& connection, SourceKind source, std::string_view sourceSessionID);

// The source session ids of the source for which isSessionImportBlocked holds, read at once.
std::unordered_set<std::string> blockedSourceSessionIDs(SQLiteConnection& connection, SourceKind source);

}  // namespace vellowstrand
