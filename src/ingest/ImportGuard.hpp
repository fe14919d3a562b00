#pragma once

#include <string_view>

#include "store/DomainTypes.hpp"
#include "store/SQLiteConnection.hpp"

namespace vellowstrand {

// True when the session was deleted permanently (tombstoned) or is archived: indexing must not
// touch it. Runs on the writer's connection, also inside an open transaction; throws SQLiteFailure.
bool isSessionImportBlocked(SQLiteConnection& connection, SourceKind source, std::string_view sourceSessionID);

}  // namespace vellowstrand
