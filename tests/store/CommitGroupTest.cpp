#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sqlite3.h>

#include "store/DatabaseWriter.hpp"
#include "support/TestSupport.hpp"

namespace vellowstrand {
namespace {

using namespace std::chrono_literals;

constexpr CommitGroup::Limits never{.maximumAge = 1h, .maximumChangedRows = 1000000, .batchGap = 1h};

class CommitGroupTest : public ::testing::Test {
protected:
    std::unique_ptr<DatabaseWriter> openWriter(CommitGroup::Limits limits) {
        auto connection = std::make_unique<SQLiteConnection>(path, SQLiteConnection::OpenMode::readWrite);
        connection->execute("PRAGMA journal_mode=WAL; CREATE TABLE IF NOT EXISTS rows(value TEXT)");
        return std::make_unique<DatabaseWriter>(std::move(connection), limits);
    }

    // One import batch of one row; a value "fail" is inserted, then the batch fails.
    static void batch(DatabaseWriter& writer, const std::string& value) {
        writer
            .performImportBatch([value](SQLiteConnection& connection) {
                connection.run("INSERT INTO rows(value) VALUES (?)", {value});
                if (value == "fail") {
                    throw std::runtime_error("refused");
                }
                return true;
            })
            .get();
    }

    // The rows another connection sees: what is committed.
    std::vector<std::string> committed() {
        SQLiteConnection reader(path, SQLiteConnection::OpenMode::readOnly);
        auto statement = reader.prepare("SELECT value FROM rows ORDER BY rowid");
        std::vector<std::string> values;
        while (statement.step()) values.push_back(statement.columnText(0).value_or(""));
        return values;
    }

    static std::int64_t cacheSize(DatabaseWriter& writer) {
        return writer.performImportReadAndWait(
            [](SQLiteConnection& connection) { return connection.scalarInt("PRAGMA cache_size"); });
    }

    testing::TemporaryDirectory folder;
    std::filesystem::path path = folder / "archive.sqlite";
};

TEST_F(CommitGroupTest, BatchesShareOneTransactionUntilAnotherJobNeedsTheWriter) {
    auto writer = openWriter(never);
    const auto ownCacheSize = cacheSize(*writer);
    for (const char* value : {"a", "b", "c"}) batch(*writer, value);
    EXPECT_EQ(committed(), std::vector<std::string>{});
    EXPECT_EQ(cacheSize(*writer), -131072) << "a catch-up works with a larger cache";

    writer->performAndWait([](SQLiteConnection&) {});
    EXPECT_EQ(committed(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(cacheSize(*writer), ownCacheSize);
}

TEST_F(CommitGroupTest, TheGroupCommitsOnceItIsDue) {
    const struct {
        const char* name;
        CommitGroup::Limits limits;
        std::vector<std::size_t> committedAfterEachBatch;
    } cases[] = {
        {"rows", {.maximumAge = 1h, .maximumChangedRows = 2, .batchGap = 1h}, {0, 2, 2}},
        {"age", {.maximumAge = 0s, .maximumChangedRows = 1000000, .batchGap = 1h}, {1, 2, 3}},
        {"no limit reached", never, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(path);
        auto writer = openWriter(c.limits);
        std::vector<std::size_t> seen;
        for (const char* value : {"a", "b", "c"}) {
            batch(*writer, value);
            seen.push_back(committed().size());
        }
        EXPECT_EQ(seen, c.committedAfterEachBatch) << c.name;
    }
}

// No batch for a while: the import has caught up, and the next job of the import commits.
TEST_F(CommitGroupTest, AGapBetweenBatchesCommitsAtTheNextReadOfTheImport) {
    auto writer = openWriter({.maximumAge = 1h, .maximumChangedRows = 1000000, .batchGap = 20ms});
    batch(*writer, "a");
    EXPECT_EQ(committed().size(), 0u);
    std::this_thread::sleep_for(30ms);
    writer->performImportReadAndWait([](SQLiteConnection&) { return 0; });
    EXPECT_EQ(committed(), std::vector<std::string>{"a"});
}

TEST_F(CommitGroupTest, AFailingBatchUndoesItsGroupAndTheNextBatchStartsAnother) {
    auto writer = openWriter(never);
    batch(*writer, "a");
    EXPECT_THROW(batch(*writer, "fail"), std::runtime_error);
    batch(*writer, "c");
    writer.reset();
    EXPECT_EQ(committed(), std::vector<std::string>{"c"});
}

// Before a large export the catch-up's cache drops its pages beyond half its size, and they go
// back, but the catch-up goes on at its whole size and the export's batch joins its group: a
// cache kept at half made such a batch spill its pages to the log and read them back, and a
// commit alone, at the writer's own cache, made it read and write twice as much. The catch-up's
// end puts back the writer's own size, and the next catch-up starts at the full size again.
TEST_F(CommitGroupTest, SheddingTheCatchUpCacheFreesThePagesBeyondHalfAndTheNextBatchHasItWhole) {
    // 96 MB of rows, committed by the group's last batch: their pages stay in the catch-up's
    // 128 MB cache, which gives back only pages that no open group has changed.
    auto writer = openWriter({.maximumAge = 1h, .maximumChangedRows = 96, .batchGap = 1h});
    const auto ownCacheSize = cacheSize(*writer);
    for (int row = 0; row < 96; ++row) {
        writer
            ->performImportBatch([](SQLiteConnection& connection) {
                connection.execute("INSERT INTO rows(value) SELECT hex(randomblob(524288))");
            })
            .get();
    }
    const auto cacheBytes = [&writer] {
        return writer->performImportReadAndWait([](SQLiteConnection& connection) {
            int used = 0;
            int highest = 0;
            sqlite3_db_status(connection.handle(), SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0);
            return used;
        });
    };
    EXPECT_GT(cacheBytes(), 80 << 20);
    writer->shedCatchUpCache();
    EXPECT_LE(cacheBytes(), 68 << 20);
    EXPECT_EQ(cacheSize(*writer), -131072);

    // The large export's batch: 80 MB of rows, more than half the cache.
    writer
        ->performImportBatch([](SQLiteConnection& connection) {
            connection.execute(
                "WITH RECURSIVE row(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM row WHERE n < 80) "
                "INSERT INTO rows(value) SELECT hex(randomblob(524288)) FROM row");
        })
        .get();
    EXPECT_GT(cacheBytes(), 80 << 20) << "the batch's pages stay in the cache instead of spilling to the log";
    EXPECT_EQ(committed().size(), 96u) << "the large batch's group stays open";

    writer->performAndWait([](SQLiteConnection&) {});
    EXPECT_EQ(committed().size(), 176u);
    EXPECT_EQ(cacheSize(*writer), ownCacheSize);
    batch(*writer, "next");
    EXPECT_EQ(cacheSize(*writer), -131072);
}

// While a large export is parsed after the shed, the group waits for its batch instead of
// committing at the gap: committed at each gap, every large export's group rewrote the index
// pages that the next one changed again. The age limit still commits it, and the batch ends the
// wait.
TEST_F(CommitGroupTest, AfterTheShedTheGroupWaitsForTheLargeBatchUnlessItIsDueByAge) {
    constexpr auto gap = 200ms;
    const struct {
        const char* name;
        bool shed;
        std::chrono::steady_clock::duration maximumAge;
        std::vector<std::string> committedWhileParsing;
    } cases[] = {
        {"no large export: the gap commits", false, 1h, {"a"}},
        {"a large export on its way: the group waits", true, 1h, {}},
        {"the age limit commits it all the same", true, gap, {"a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(path);
        auto writer = openWriter({.maximumAge = c.maximumAge, .maximumChangedRows = 1000000, .batchGap = gap});
        batch(*writer, "a");
        if (c.shed) writer->shedCatchUpCache();
        std::this_thread::sleep_for(gap + 50ms);
        writer->performImportReadAndWait([](SQLiteConnection&) { return 0; });
        EXPECT_EQ(committed(), c.committedWhileParsing);

        // The large batch ends the wait: after a gap the next read commits it.
        batch(*writer, "large");
        std::this_thread::sleep_for(gap + 50ms);
        writer->performImportReadAndWait([](SQLiteConnection&) { return 0; });
        EXPECT_EQ(committed(), (std::vector<std::string>{"a", "large"}));
    }
}

// A large export that comes first enters the catch-up.
TEST_F(CommitGroupTest, SheddingBeforeAnyBatchEntersTheCatchUp) {
    auto writer = openWriter(never);
    const auto ownCacheSize = cacheSize(*writer);
    writer->shedCatchUpCache();
    batch(*writer, "large");
    EXPECT_EQ(cacheSize(*writer), -131072);
    EXPECT_EQ(committed().size(), 0u);
    writer->performAndWait([](SQLiteConnection&) {});
    EXPECT_EQ(committed(), std::vector<std::string>{"large"});
    EXPECT_EQ(cacheSize(*writer), ownCacheSize);
}

}  // namespace
}  // namespace vellowstrand
