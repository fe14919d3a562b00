#pragma once

namespace vellowstrand {

class SQLiteConnection;

// Keeps one read transaction around several statements, so that they all see the same state of
// the database. A savepoint, so that it also nests inside a caller's transaction.
class ReadSnapshot {
public:
    explicit ReadSnapshot(SQLiteConnection& connection);
    ~ReadSnapshot();
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

    // The same, for a snapshot that outlives one scope (held across jobs of one thread).
    static void begin(SQLiteConnection& connection);
    static void end(SQLiteConnection& connection);

private:
    SQLiteConnection& connection_;
};

}  // namespace vellowstrand
