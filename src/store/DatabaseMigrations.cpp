#include "store/DatabaseMigrations.hpp"

namespace vellowstrand {

void migrateDatabase(SQLiteConnection& /*connection*/) {}

}  // namespace vellowstrand
