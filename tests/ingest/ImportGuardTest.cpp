/*
 * Checks which sessions an import must leave alone, by asking isSessionImportBlocked about rows
 * put straight into a migrated database. A tombstone or an archive time blocks a session, and
 * either one is enough.
 */
#include <gtest/gtest.h>

#include "ingest/ImportGuard.hpp"
#include "store/DatabaseMigrations.hpp"
#include "support/TestSupport.hpp"

namespace vellowstrand {
namespace {

TEST(ImportGuardTest, TombstonesAndArchivedSessionsBlock) {
    testing::TemporaryDirectory folder;
    SQLiteConnection connection(folder / "history.sqlite", SQLiteConnection::OpenMode::readWrite);
    migrateDatabase(connection);
    // "gone" has a tombstone beside an unarchived row, "elsewhere" a tombstone and no row.
    // "shelved" is archived at time 0, which must count as archived: only NULL means it is not.
    connection.execute(
        "INSERT INTO session_tombstones VALUES ('claude-code', 'gone', 1);"
        "INSERT INTO session_tombstones VALUES ('codex', 'elsewhere', 1);"
        "INSERT INTO sessions(id, source, source_session_id, session_kind, imported_at, last_indexed_at, archived_at) VALUES "
        "('1', 'claude-code', 'gone', 'coding', 1, 1, NULL),"
        "('2', 'claude-code', 'active', 'coding', 1, 1, NULL),"
        "('3', 'claude-code', 'shelved', 'coding', 1, 1, 0),"
        "('4', 'codex', 'shelved-codex', 'coding', 1, 1, 5);");
    struct Case {
        SourceKind source;
        const char* id;
        bool blocked;
    };
    // Source and id must both match, the id with its case: "elsewhere" blocks for Codex but not
    // for Claude Code.
    const Case cases[] = {
        {SourceKind::claudeCode, "gone", true},        {SourceKind::codex, "elsewhere", true},
        {SourceKind::claudeCode, "elsewhere", false},  {SourceKind::claudeCode, "active", false},
        {SourceKind::claudeCode, "unknown", false},    {SourceKind::claudeCode, "shelved", true},
        {SourceKind::claudeCode, "SHELVED", false},    {SourceKind::claudeCode, "shelved-codex", false},
        {SourceKind::codex, "shelved-codex", true},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(isSessionImportBlocked(connection, testCase.source, testCase.id), testCase.blocked) << testCase.id;
    }
    // A failed lookup must throw; answering "not blocked" could bring a deleted session back.
    connection.execute("DROP TABLE session_tombstones");
    EXPECT_THROW(isSessionImportBlocked(connection, SourceKind::codex, "x"), SQLiteFailure);
}

}  // namespace
}  // namespace vellowstrand
