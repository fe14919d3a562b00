/*
 * Fills a freshly migrated database with sessions and messages and compares what
 * DatabaseStatistics::load reports. The fixture migrates in SetUp, which runs after its members
 * are built, so the connection is already open by then.
 */
#include <gtest/gtest.h>

#include "store/DatabaseMigrations.hpp"
#include "store/SharedRecords.hpp"
#include "store/StoreTestRows.hpp"
#include "support/TestSupport.hpp"

namespace vellowstrand {
namespace {

using namespace testing;

class DatabaseStatisticsTest : public ::testing::Test {
protected:
    void SetUp() override { migrateDatabase(connection); }

    TemporaryDirectory folder;
    SQLiteConnection connection{folder / "history.sqlite", SQLiteConnection::OpenMode::readWrite};
};

TEST_F(DatabaseStatisticsTest, EmptyDatabaseHasNoFigures) {
    // A default-constructed value is the expected answer, so an empty database must load without
    // an error.
    EXPECT_EQ(DatabaseStatistics::load(connection), DatabaseStatistics{});
}

// Four sessions count: plain, archived, gone and unknown. Their messages number 2, 1, 0 and 1,
// which makes 4.
TEST_F(DatabaseStatisticsTest, CountsVisibleSessionsAndTheirMessages) {
    insertSession(connection, "plain", "codex", "Title", 300);
    insertMessage(connection, "plain-1", "plain", "user");
    insertMessage(connection, "plain-2", "plain", "assistant");
    insertSession(connection, "archived", "codex", "Title", 200);
    insertMessage(connection, "archived-1", "archived", "user");
    connection.execute("UPDATE sessions SET archived_at = 10 WHERE id = 'archived'");
    insertSession(connection, "gone", "gemini-cli", "Title", 100);
    connection.execute("UPDATE sessions SET is_deleted_at_source = 1 WHERE id = 'gone'");
    // The subagent's session is left out of every count but still dates the last pass.
    insertSession(connection, "subagent", "claude-code", "Title", 500);
    insertMessage(connection, "subagent-1", "subagent", "user");
    connection.execute("UPDATE sessions SET is_subagent = 1 WHERE id = 'subagent'");
    insertSession(connection, "unknown", "future-agent", "Title", 50);
    insertMessage(connection, "unknown-1", "unknown", "user");

    DatabaseStatistics expected;
    expected.sessionCount = 4;
    expected.messageCount = 4;
    expected.lastIndexedAt = 500;
    // The sources add up to 3, not 4: future-agent has no SourceKind, so its session counts in the
    // total alone. claude-code has no entry, because its one session is a subagent's.
    expected.sessionsBySource = {{SourceKind::codex, 2}, {SourceKind::geminiCLI, 1}};
    EXPECT_EQ(DatabaseStatistics::load(connection), expected);
}

TEST_F(DatabaseStatisticsTest, IndexTimeBelowOneIsAbsent) {
    // The last argument is the index time: zero leaves lastIndexedAt empty, yet the session itself
    // still counts.
    insertSession(connection, "never", "codex", "Title", 0);
    const auto statistics = DatabaseStatistics::load(connection);
    EXPECT_EQ(statistics.sessionCount, 1);
    EXPECT_EQ(statistics.lastIndexedAt, std::nullopt);
}

}  // namespace
}  // namespace vellowstrand
