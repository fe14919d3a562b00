#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "store/SQLiteConnection.hpp"
#include "store/WalCheckpointer.hpp"
#include "support/TestSupport.hpp"

namespace vellowstrand {
namespace {

constexpr int pageSize = 4096;
constexpr int neverPages = 1 << 30;

// Rows of about a page each.
std::string insertRows(int count) {
    return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(count) +
           ") INSERT INTO rows(value) SELECT zeroblob(3000) FROM n";
}

class WalCheckpointerTest : public ::testing::Test {
protected:
    void SetUp() override {
        writer = std::make_unique<SQLiteConnection>(path, SQLiteConnection::OpenMode::readWrite);
        writer->execute("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; CREATE TABLE rows(value BLOB)");
    }

    // One transaction that fills about `pages` pages of new rows.
    void commitPages(int pages) {
        writer->execute(insertRows(pages));
    }

    std::uintmax_t sizeOf(const std::string& suffix) const {
        return std::filesystem::file_size(path.string() + suffix);
    }

    testing::TemporaryDirectory folder;
    std::filesystem::path path = folder / "archive.sqlite";
    std::unique_ptr<SQLiteConnection> writer;
};

TEST_F(WalCheckpointerTest, TheThreadCopiesTheLogBackOnceCommitsAddedEnoughPages) {
    WalCheckpointer checkpointer(*writer, {.backgroundPages = 100, .writerPages = neverPages});
    commitPages(40);
    checkpointer.waitUntilIdle();
    EXPECT_LT(sizeOf(""), 20u * pageSize) << "copied back before the log held enough pages";

    commitPages(80);
    checkpointer.waitUntilIdle();
    EXPECT_GT(sizeOf(""), 100u * pageSize);
}

// Each commit of a first import's catch-up adds more than `backgroundPages` and rewrites most of
// the pages the one before it wrote: copied back after each commit, those pages were written twice.
TEST_F(WalCheckpointerTest, TheThreadCopiesBackTwoCommitsOrMoreAtOnce) {
    WalCheckpointer checkpointer(*writer, {.backgroundPages = 20, .writerPages = neverPages});
    commitPages(40);
    checkpointer.waitUntilIdle();
    EXPECT_LT(sizeOf(""), 20u * pageSize) << "copied back after a single commit";

    commitPages(40);
    checkpointer.waitUntilIdle();
    EXPECT_GT(sizeOf(""), 70u * pageSize);
}

// A writer that never pauses keeps the log from starting over after a checkpoint of its own
// thread; the writer's own checkpoint lets it, so the log stays about as long as the limit.
TEST_F(WalCheckpointerTest, TheLogStartsOverOnceItReachesTheWritersLimit) {
    WalCheckpointer checkpointer(*writer, {.backgroundPages = neverPages, .writerPages = 50});
    for (int commit = 0; commit < 40; ++commit) {
        commitPages(10);
    }
    EXPECT_GT(sizeOf(""), 300u * pageSize);
    EXPECT_LT(sizeOf("-wal"), 80u * (pageSize + 24));
}

// Searches back to back: a reader always holds a state of the log, each one starting before the
// one before it ends. The log still starts over once it reaches the writer's limit, where before
// it grew with every commit. A start-over that readers still hold off is tried again
// `backgroundPages` later: SQLite can leave readers sharing a slot of an older state of the log,
// which keeps the checkpoint from copying it all back, and on a busy machine that happens often.
TEST_F(WalCheckpointerTest, TheLogStartsOverWhileReadersArriveBackToBack) {
    WalCheckpointer checkpointer(*writer, {.backgroundPages = 10, .writerPages = 100});
    std::jthread readers([this](std::stop_token stop) {
        SQLiteConnection first(path, SQLiteConnection::OpenMode::readOnly);
        SQLiteConnection second(path, SQLiteConnection::OpenMode::readOnly);
        SQLiteConnection* reading = &first;
        SQLiteConnection* next = &second;
        reading->execute("BEGIN");
        reading->scalarInt("SELECT COUNT(*) FROM rows");
        while (!stop.stop_requested()) {
            next->execute("BEGIN");
            next->scalarInt("SELECT COUNT(*) FROM rows");
            reading->execute("COMMIT");
            std::swap(reading, next);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        reading->execute("COMMIT");
    });
    for (int commit = 0; commit < 60; ++commit) {
        commitPages(10);
    }
    readers.request_stop();
    readers.join();
    // About 600 pages were written: a log that never started over would hold them all.
    EXPECT_LT(sizeOf("-wal"), 400u * (pageSize + 24));
}

// The thread's own connection must be gone before the writer's closes, or the log would stay.
TEST_F(WalCheckpointerTest, ClosingTheWriterAfterTheCheckpointerRemovesTheLog) {
    {
        WalCheckpointer checkpointer(*writer, {.backgroundPages = 20, .writerPages = neverPages});
        commitPages(40);
        checkpointer.waitUntilIdle();
        commitPages(5);
    }
    writer.reset();
    EXPECT_FALSE(std::filesystem::exists(path.string() + "-wal"));
    SQLiteConnection reader(path, SQLiteConnection::OpenMode::readOnly);
    EXPECT_EQ(reader.scalarInt("SELECT COUNT(*) FROM rows"), 45);
}

}  // namespace
}  // namespace vellowstrand
