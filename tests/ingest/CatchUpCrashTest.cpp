/*
 * Kills a real import with SIGKILL and checks the archive it leaves behind. One test plays both
 * parts: the parent imports a reference folder undisturbed, then starts this same program with a
 * variable that names a second folder, and the child that finds the variable imports that folder
 * and exits. The parent polls the child's archive until a first group is committed, kills the
 * child, and compares message rows with cursor offsets. It then finishes the import itself and
 * expects the same content as in the reference.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "ingest/ClaudeCodeAdapter.hpp"
#include "ingest/ClaudeCodeImporter.hpp"
#include "store/DatabaseMigrations.hpp"
#include "support/TestSupport.hpp"

extern char** environ;

namespace vellowstrand {
namespace {

using namespace std::chrono_literals;

// Set in the copy of this test program that imports and is killed: the folder to import.
constexpr const char* importingChildVariable = "VELLOWSTRAND_CATCH_UP_CHILD";
// 40 files of 400 lines make 16000 messages, many times the 2000 changed rows that close a group,
// so there are several commits for the kill to fall between.
constexpr int sessionFiles = 40;
constexpr int linesPerFile = 400;

std::filesystem::path homeOf(const std::filesystem::path& folder) { return folder / "projects"; }
std::filesystem::path archiveOf(const std::filesystem::path& folder) { return folder / "archive.sqlite"; }

void writeSessionFiles(const std::filesystem::path& folder) {
    for (int file = 0; file < sessionFiles; ++file) {
        std::string lines;
        for (int line = 0; line < linesPerFile; ++line) {
            // Of one width, so that every line has the same length.
            const auto uuid = std::to_string(100 + file) + "-" + std::to_string(1000 + line);
            lines += nlohmann::json{{"type", "user"}, {"uuid", uuid}, {"sessionId", "s"},
                                    {"timestamp", "2025-01-02T03:04:05Z"}, {"cwd", "/home/me/app"},
                                    {"message", {{"role", "user"}, {"content", "prompt " + uuid + " about the parser"}}}}
                         .dump() +
                     "\n";
        }
        testing::writeFile(homeOf(folder) / "project" / ("session-" + std::to_string(file) + ".jsonl"), lines);
    }
}

// Every file, in name order, through a writer whose groups commit every few hundred lines.
void importEverything(const std::filesystem::path& folder) {
    // The hour-long limits take time out of play: groups close by their number of changed rows,
    // however slow the machine is.
    auto writer = std::make_shared<DatabaseWriter>(
        std::make_unique<SQLiteConnection>(archiveOf(folder), SQLiteConnection::OpenMode::readWrite), CommitGroup::Limits{.maximumAge = 1h, .maximumChangedRows = 2000, .batchGap = 1h});
    // Also runs on an archive that is already migrated, in the child and again after the kill, so
    // it must leave existing rows alone.
    writer->performAndWait([](SQLiteConnection& connection) { migrateDatabase(connection); });
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(homeOf(folder) / "project")) paths.push_back(entry.path());
    // A directory is listed in no fixed order; sorting gives each run the same one. It is text
    // order, so session-10 comes before session-2.
    std::sort(paths.begin(), paths.end());
    const ClaudeCodeImporter importer(writer);
    for (const auto& path : paths) importer.importSession(ClaudeCodeAdapter::describeSessionFile(path));
}

// Returns the child's process id, or -1 when it could not be started.
pid_t startImportingChild(const std::filesystem::path& folder) {
    // The environment below holds a pointer into this string, so it must live until the spawn has
    // returned.
    const std::string variable = std::string(importingChildVariable) + "=" + folder.string();
    std::vector<char*> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) environment.push_back(*entry);
    environment.push_back(const_cast<char*>(variable.c_str()));
    // The list of variables ends with a null pointer, as the argument list does.
    environment.push_back(nullptr);
    std::string program = "/proc/self/exe";
    // Limits the child to this suite, where the variable sends it into the importing branch.
    std::string filter = "--gtest_filter=CatchUpCrashTest.*";
    char* arguments[] = {program.data(), filter.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's test output would otherwise mix with the parent's; its error output stays
    // visible.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    // Failure comes back as an error number in the result, not as -1, so zero is the value to test
    // for.
    const int result = posix_spawn(&child, program.c_str(), &actions, nullptr, arguments, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    return result == 0 ? child : -1;
}

struct Committed {
    std::int64_t messages = 0;
    // Source file path to the byte offset up to which that file has been imported.
    std::map<std::string, std::int64_t> cursorOffsets;
};

// Opens a new connection for each look, so it sees what is committed at that moment. While the
// import runs, the cursors may come from a later commit than the count, because the two queries
// run one after the other.
Committed readCommitted(const std::filesystem::path& archive) {
    SQLiteConnection reader(archive, SQLiteConnection::OpenMode::readOnly);
    Committed committed;
    committed.messages = reader.scalarInt("SELECT COUNT(*) FROM messages");
    auto cursors = reader.prepare("SELECT source_item_key, byte_offset FROM source_cursors");
    while (cursors.step()) committed.cursorOffsets[cursors.columnText(0).value_or("")] = cursors.columnInt64(1);
    return committed;
}

// What an import of the folder stores, without the times of the import itself and the folder.
std::vector<std::string> storedContent(const std::filesystem::path& folder) {
    SQLiteConnection reader(archiveOf(folder), SQLiteConnection::OpenMode::readOnly);
    std::vector<std::string> rows;
    // Each query has a fixed order, so the lists of two archives can be compared row by row.
    // Joining with a NULL column makes the whole row NULL in SQL, and it then appears as the text
    // "NULL".
    for (const char* sql : {
             "SELECT id || '|' || title || '|' || cwd || '|' || created_at FROM sessions ORDER BY id",
             "SELECT id || '|' || session_id || '|' || sequence || '|' || role FROM messages ORDER BY id",
             "SELECT id || '|' || message_id || '|' || content || '|' || content_hash FROM blocks ORDER BY id",
             "SELECT block_id || '|' || index_text FROM search_documents ORDER BY block_id",
             "SELECT d.block_id FROM search_fts JOIN search_documents d ON d.id = search_fts.rowid "
             "WHERE search_fts MATCH 'parser' ORDER BY 1",
         }) {
        auto statement = reader.prepare(sql);
        while (statement.step()) rows.push_back(statement.columnText(0).value_or("NULL"));
    }
    // The keys contain the folder, which differs between the two archives. With the folder /tmp/a
    // cut out, /tmp/a/projects/project/session-0.jsonl becomes /projects/project/session-0.jsonl.
    auto cursors = reader.prepare(
        "SELECT replace(source_item_key, ?, '') || '|' || byte_offset || '|' || file_size FROM source_cursors ORDER BY 1");
    cursors.bind({folder.string()});
    while (cursors.step()) rows.push_back(cursors.columnText(0).value_or("NULL"));
    return rows;
}

// A catch-up killed mid-import keeps every group it committed, with rows and cursors that agree,
// and the next import redoes only what was lost and ends with what an uninterrupted one stores.
TEST(CatchUpCrashTest, AKilledCatchUpLosesNothingCommittedAndTheNextImportCompletesIt) {
    if (const char* folder = std::getenv(importingChildVariable)) {
        importEverything(folder);
        // Ends the child here, so that it neither goes on to the parent's part nor runs the test
        // program's own closing steps.
        std::_Exit(0);
    }
    const testing::TemporaryDirectory referenceFolder;
    const auto& reference = referenceFolder.path();
    writeSessionFiles(reference);
    importEverything(reference);

    const testing::TemporaryDirectory crashFolder;
    const auto& folder = crashFolder.path();
    writeSessionFiles(folder);
    {
        // The tables exist before the child starts, so the polling below can query them from its
        // first look. The block closes this connection before the child opens its own.
        auto connection = std::make_unique<SQLiteConnection>(archiveOf(folder), SQLiteConnection::OpenMode::readWrite);
        migrateDatabase(*connection);
    }
    const pid_t child = startImportingChild(folder);
    ASSERT_GT(child, 0);
    Committed beforeKill;
    // Only keeps a broken import from hanging the test: the sanitizer build on a busy machine starts
    // the child and reaches its first commit many times slower than a quiet release build.
    const auto deadline = std::chrono::steady_clock::now() + 10min;
    // Stops at the first commit it can see, which leaves most of the import still to be done when
    // the kill comes.
    while (beforeKill.messages == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
        beforeKill = readCommitted(archiveOf(folder));
    }
    // This signal cannot be caught, so the child has no chance to commit or tidy up its open
    // group.
    kill(child, SIGKILL);
    int status = 0;
    // After this the child is gone and nothing writes to the archive, so the next reading is
    // final.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // True only for an end by signal; a child that had finished its import would have exited
    // normally.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the import ended before it could be killed";
    ASSERT_GT(beforeKill.messages, 0);

    const Committed afterKill = readCommitted(archiveOf(folder));
    // More than before is allowed, as further groups may have been committed between the last look
    // and the kill.
    EXPECT_GE(afterKill.messages, beforeKill.messages);
    EXPECT_LT(afterKill.messages, sessionFiles * linesPerFile) << "the kill came after the last group";
    for (const auto& [key, offset] : beforeKill.cursorOffsets) {
        // A cursor that has disappeared makes the lookup throw, which fails the test as well.
        EXPECT_GE(afterKill.cursorOffsets.at(key), offset) << key;
    }
    // Every cursor stands after exactly the lines whose rows were committed with it.
    std::int64_t linesBehindCursors = 0;
    for (const auto& [key, offset] : afterKill.cursorOffsets) {
        // The key is the file's path. All lines have the same length, so the size divides evenly:
        // at 200 bytes a line the file has 80000 bytes, and an offset of 50000 stands for 250
        // lines.
        const auto lineLength = static_cast<std::int64_t>(std::filesystem::file_size(key)) / linesPerFile;
        linesBehindCursors += offset / lineLength;
    }
    // More lines than rows would mean messages skipped by the next import; fewer would mean rows
    // that it reads a second time.
    EXPECT_EQ(linesBehindCursors, afterKill.messages);

    // Continues in the same archive, from the cursors that the killed import left.
    importEverything(folder);
    EXPECT_EQ(storedContent(folder), storedContent(reference));
}

}  // namespace
}  // namespace vellowstrand
