#include "store/ReadSnapshot.hpp"

#include <sqlite3.h>

#include "store/SQLiteConnection.hpp"

namespace vellowstrand {

ReadSnapshot::ReadSnapshot(SQLiteConnection& connection) : connection_(connection) { begin(connection_); }

ReadSnapshot::~ReadSnapshot() { end(connection_); }

void ReadSnapshot::begin(SQLiteConnection& connection) { connection.execute("SAVEPOINT search_snapshot"); }

void ReadSnapshot::end(SQLiteConnection& connection) {
    // Nothing was written, so releasing fails only if the connection is broken; a connection kept
    // open must not stay in the transaction all the same, or it would never see a newer state.
    if (sqlite3_exec(connection.handle(), "RELEASE search_snapshot", nullptr, nullptr, nullptr) != SQLITE_OK &&
        sqlite3_get_autocommit(connection.handle()) == 0) {
        sqlite3_exec(connection.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

}  // namespace vellowstrand
