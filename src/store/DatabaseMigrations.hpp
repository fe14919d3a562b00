#pragma once

#include "store/SQLiteConnection.hpp"

namespace vellowstrand {

// Brings the database to schema version 7. Runs on the writer's connection, once per start.
void migrateDatabase(SQLiteConnection& connection);

}  // namespace vellowstrand
