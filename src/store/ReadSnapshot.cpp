#include "store/ReadSnapshot.hpp"

#include <sqlite3.h>

#include "store/SQLiteConnection.hpp"

namespace vellowstrand {

ReadSnapshot::ReadSnapshot(SQLiteConnection& connection) : connection_(connection) { begin(connection_); }

ReadSnapshot::~ReadSnapshot() { end(connection_); }

void ReadSnapshot::begin(SQLiteConnection& connection) { connection.execute("SAVEPOINT search_snapshot"); }

void ReadSnapshot::end(SQLiteConnection& connection) {
    // Nothing was written, so releasing cannot fail in a way that matters (an interrupted statement
    // may already have ended the transaction).
    sqlite3_exec(connection.handle(), "RELEASE search_snapshot", nullptr, nullptr, nullptr);
}

}  // namespace vellowstrand
