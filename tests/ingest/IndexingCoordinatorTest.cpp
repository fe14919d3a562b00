#include <gtest/gtest.h>

#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include "ingest/ClaudeCodeAdapter.hpp"
#include "ingest/ClaudeCodeImporter.hpp"
#include "ingest/FileIndexingSource.hpp"
#include "ingest/IndexingCoordinator.hpp"
#include "ingest/IndexingTestSupport.hpp"

namespace vellowstrand {
namespace {

using namespace testing;

const SourceStatusUpdate claudeReady{SourceKind::claudeCode, SourceIndexState::ready, std::nullopt};
const SourceStatusUpdate openCodeReady{SourceKind::openCode, SourceIndexState::ready, std::nullopt};

TEST(IndexingCoordinatorTest, PassesRunAtStartAfterAChangeUnderARootAndOnRequest) {
    TestArchive archive;
    StatusLog status;
    const auto root = archive.folder / "projects";
    std::filesystem::create_directories(root);
    auto claude = std::make_unique<FakeSource>(SourceKind::claudeCode);
    claude->root = root;
    auto& claudeSource = *claude;
    std::vector<std::unique_ptr<IndexingSource>> sources;
    sources.push_back(std::move(claude));
    sources.push_back(std::make_unique<FakeSource>(SourceKind::openCode));

    IndexingCoordinator coordinator(archive.writer, std::move(sources), status.handler(), status.passEndHandler());
    coordinator.start();
    coordinator.start();
    ASSERT_TRUE(status.waitFor(openCodeReady));

    writeFile(root / "project" / "session.jsonl", "{}\n");
    ASSERT_TRUE(status.waitFor(openCodeReady, 2));
    coordinator.scheduleRefresh();
    ASSERT_TRUE(status.waitFor(openCodeReady, 3));

    EXPECT_GE(claudeSource.discoveries(), 3);
    const auto updates = status.updates();
    // Every pass reports the sources in order.
    for (std::size_t index = 0; index + 1 < updates.size(); index += 4) {
        EXPECT_EQ(updates[index].source, SourceKind::claudeCode);
        EXPECT_EQ(updates[index + 1], claudeReady);
        EXPECT_EQ(updates[index + 3], openCodeReady);
    }
    // Each pass ends once, after the four updates of its two sources.
    const auto passEnds = status.waitForPassEnds(3);
    ASSERT_GE(passEnds.size(), 3u);
    for (std::size_t pass = 0; pass < 3; ++pass) {
        EXPECT_EQ(passEnds[pass], 4 * (pass + 1)) << pass;
    }
}

std::string claudeLine(const std::string& uuid, const std::string& role, const std::string& text) {
    return nlohmann::json{{"type", role},
                          {"uuid", uuid},
                          {"sessionId", "s"},
                          {"timestamp", "2025-01-02T03:04:05Z"},
                          {"cwd", "/home/me/app"},
                          {"message", {{"role", role}, {"content", text}}}}
               .dump() +
           "\n";
}

TEST(IndexingCoordinatorTest, AppendedClaudeCodeLineBecomesSearchableAfterAWatchedChange) {
    TestArchive archive;
    StatusLog status;
    const auto root = archive.folder / "claude" / "projects";
    const auto file = root / "-home-me-app" / "s.jsonl";
    writeFile(file, claudeLine("u1", "user", "first question"));
    std::vector<std::unique_ptr<IndexingSource>> sources;
    sources.push_back(std::make_unique<FileIndexingSource<ClaudeCodeAdapter, ClaudeCodeImporter>>(
        SourceKind::claudeCode, ClaudeCodeAdapter(root), ClaudeCodeImporter(archive.writer),
        &rootIsDirectory<ClaudeCodeAdapter>));
    IndexingCoordinator coordinator(archive.writer, std::move(sources), status.handler());
    const auto matches = [&](const std::string& word) {
        return archive.column("SELECT COUNT(*) FROM search_fts WHERE search_fts MATCH ?", {word}).at(0);
    };

    coordinator.start();
    ASSERT_TRUE(status.waitFor(claudeReady));
    EXPECT_EQ(matches("question"), "1");
    EXPECT_EQ(matches("zebracorn"), "0");

    // Only the watcher can start the next pass before the periodic one.
    appendFile(file, claudeLine("a1", "assistant", "the zebracorn answer"));
    ASSERT_TRUE(status.waitFor(claudeReady, 2));
    EXPECT_EQ(matches("zebracorn"), "1");
}

// A user who copies history.sqlite as a backup while the application runs copies the archive:
// once a pass that wrote has ended, the main file holds its rows, not the log beside it.
TEST(IndexingCoordinatorTest, AfterAPassTheMainFileAloneHoldsWhatItImported) {
    TestArchive archive;
    StatusLog status;
    const auto root = archive.folder / "claude" / "projects";
    writeFile(root / "-home-me-app" / "s.jsonl", claudeLine("u1", "user", "first question"));
    std::vector<std::unique_ptr<IndexingSource>> sources;
    sources.push_back(std::make_unique<FileIndexingSource<ClaudeCodeAdapter, ClaudeCodeImporter>>(
        SourceKind::claudeCode, ClaudeCodeAdapter(root), ClaudeCodeImporter(archive.writer),
        &rootIsDirectory<ClaudeCodeAdapter>));
    IndexingCoordinator coordinator(archive.writer, std::move(sources), status.handler(), status.passEndHandler());

    coordinator.start();
    ASSERT_EQ(status.waitForPassEnds(1).size(), 1u);

    const auto copy = archive.folder / "backup.sqlite";
    std::filesystem::copy_file(archive.folder / "history.sqlite", copy);
    SQLiteConnection backup(copy, SQLiteConnection::OpenMode::readWrite);
    EXPECT_EQ(textColumn(backup, "SELECT source_session_id FROM sessions"), std::vector<std::string>{"s"});
    EXPECT_EQ(backup.scalarInt("SELECT COUNT(*) FROM search_fts WHERE search_fts MATCH 'question'"), 1);
}

// A process killed after its last commit leaves rows in the log alone: a copy of history.sqlite
// lacks them until something copies the log back. The next start does so once its first pass
// ends, though that pass imports nothing; a small pass after it keeps the log (and the caches)
// for the next one.
// The archive's writer as the next start opens it, after a process killed after its last commit
// left a session in the log alone (closing without the checkpoint of a normal close).
std::shared_ptr<DatabaseWriter> reopenAfterAKill(TestArchive& archive) {
    archive.insertSession("left-behind", "claude", "/gone.jsonl");
    archive.writer->performAndWait([](SQLiteConnection& connection) {
        sqlite3_db_config(connection.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    });
    archive.writer.reset();
    return std::make_shared<DatabaseWriter>(
        std::make_unique<SQLiteConnection>(archive.folder / "history.sqlite", SQLiteConnection::OpenMode::readWrite));
}

// Claude Code alone, under the archive's folder, with one empty project folder.
std::vector<std::unique_ptr<IndexingSource>> claudeCodeSource(const TestArchive& archive,
                                                             const std::shared_ptr<DatabaseWriter>& writer) {
    const auto root = archive.folder / "claude" / "projects";
    std::filesystem::create_directories(root / "-home-me-app");
    std::vector<std::unique_ptr<IndexingSource>> sources;
    sources.push_back(std::make_unique<FileIndexingSource<ClaudeCodeAdapter, ClaudeCodeImporter>>(
        SourceKind::claudeCode, ClaudeCodeAdapter(root), ClaudeCodeImporter(writer),
        &rootIsDirectory<ClaudeCodeAdapter>));
    return sources;
}

TEST(IndexingCoordinatorTest, ALogLeftByAKilledProcessIsEmptiedAfterTheFirstPassThatImportsNothing) {
    TestArchive archive;
    const auto database = archive.folder / "history.sqlite";
    const auto log = archive.folder / "history.sqlite-wal";
    const auto root = archive.folder / "claude" / "projects";
    const auto writer = reopenAfterAKill(archive);
    ASSERT_GT(std::filesystem::file_size(log), 0u);
    StatusLog status;
    IndexingCoordinator coordinator(writer, claudeCodeSource(archive, writer), status.handler(), status.passEndHandler());
    coordinator.start();
    ASSERT_EQ(status.waitForPassEnds(1).size(), 1u);

    EXPECT_EQ(std::filesystem::file_size(log), 0u);
    const auto copy = archive.folder / "backup.sqlite";
    std::filesystem::copy_file(database, copy);
    {
        SQLiteConnection backup(copy, SQLiteConnection::OpenMode::readWrite);
        EXPECT_EQ(textColumn(backup, "SELECT id FROM sessions"), std::vector<std::string>{"left-behind"});
    }

    // Moved in whole, so the one pass it wakes finds all of it.
    writeFile(archive.folder / "s.jsonl", claudeLine("u1", "user", "first question"));
    std::filesystem::rename(archive.folder / "s.jsonl", root / "-home-me-app" / "s.jsonl");
    ASSERT_EQ(status.waitForPassEnds(2).size(), 2u);
    EXPECT_EQ(writer->performAndWait([](SQLiteConnection& connection) {
        return connection.scalarInt("SELECT COUNT(*) FROM sessions WHERE source_session_id='s'");
    }), 1);
    EXPECT_GT(std::filesystem::file_size(log), 0u);
}

// Another program (or the window loading a long session) reads the archive through the start-up
// settle: the log cannot be emptied then, and is tried again soon after the reader lets go.
TEST(IndexingCoordinatorTest, ALogThatAReaderHeldThroughTheStartUpSettleIsEmptiedSoonAfterItLetsGo) {
    TestArchive archive;
    const auto log = archive.folder / "history.sqlite-wal";
    const auto writer = reopenAfterAKill(archive);
    SQLiteConnection reader(archive.folder / "history.sqlite", SQLiteConnection::OpenMode::readOnly);
    reader.execute("BEGIN");
    ASSERT_EQ(reader.scalarInt("SELECT COUNT(*) FROM sessions"), 1);
    StatusLog status;
    IndexingCoordinator coordinator(writer, claudeCodeSource(archive, writer), status.handler(), status.passEndHandler());
    coordinator.start();
    ASSERT_EQ(status.waitForPassEnds(1).size(), 1u);
    ASSERT_GT(std::filesystem::file_size(log), 0u) << "the reader's snapshot kept the log";

    reader.execute("COMMIT");
    // The retry comes a quarter minute after the failed settle; the minute is only a bound.
    EXPECT_TRUE(eventually([&] { return std::filesystem::file_size(log) == 0; }, std::chrono::minutes(1)));
}

}  // namespace
}  // namespace vellowstrand
