#pragma once

#include "store/SQLiteConnection.hpp"

namespace vellowstrand {

inline constexpr int latestSchemaVersion = 7;

// Brings the database to the latest schema version. Runs on the writer's connection, once per start.
// Each missing version commits in its own transaction; the first failure stops the run and is thrown.
void migrateDatabase(SQLiteConnection& connection);

// The same run, stopping after `lastVersion`: builds files of an older layout (tests, upgrade checks).
void migrateDatabase(SQLiteConnection& connection, int lastVersion);

}  // namespace vellowstrand
