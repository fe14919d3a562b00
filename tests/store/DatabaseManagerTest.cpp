/*
 * Checks how the database manager creates, reopens and refuses the archive, mostly by the
 * permission bits of its folder and file. Each test works in its own temporary folder, reached
 * through XDG_DATA_HOME or an explicit path. The cases about read-only archives run in a forked
 * child that gives up root, since root would pass any mode bit; the child sends its result back
 * through a pipe as text, and the parent compares it with the expected message.
 */
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "store/DatabaseManager.hpp"
#include "store/DatabaseMigrations.hpp"
#include "support/TestSupport.hpp"

namespace vellowstrand {
namespace {

using namespace testing;

// Keeps the nine permission bits and drops the file type and special bits. If stat fails, the test
// is marked failed and 0 is returned.
mode_t permissionsOf(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 0777;
}

TEST(DatabaseManagerTest, CreatesAPrivateFolderAndFileAndReopensThem) {
    TemporaryDirectory home;
    const auto dataHome = home / "missing/parents/share";
    // Has to be set before a manager is constructed without a path, which finds its folder through
    // this variable.
    ScopedEnvironment environment("XDG_DATA_HOME", dataHome.c_str());
    const auto folder = dataHome / "Vellowstrand";
    {
        // The block closes the first manager before the modes are changed and the archive is
        // opened again.
        DatabaseManager manager;
        EXPECT_EQ(manager.url(), folder / "history.sqlite");
        // The migration writes to the database, so that there is a write-ahead log whose mode can
        // be checked.
        manager.writer().performAndWait([](SQLiteConnection& connection) { migrateDatabase(connection); });
        EXPECT_EQ(permissionsOf(folder), 0700u);
        EXPECT_EQ(permissionsOf(manager.url()), 0600u);
        // The write-ahead log holds the same conversations.
        EXPECT_EQ(permissionsOf(folder / "history.sqlite-wal"), 0600u);
    }

    // A file left readable by others is tightened when the archive is opened again; the folder
    // keeps the mode its owner chose.
    std::filesystem::permissions(folder, std::filesystem::perms(0755));
    std::filesystem::permissions(folder / "history.sqlite", std::filesystem::perms(0644));
    DatabaseManager reopened;
    EXPECT_EQ(permissionsOf(folder), 0755u);
    EXPECT_EQ(permissionsOf(reopened.url()), 0600u);
    // The reopened archive is not migrated here: the count shows that the first opening's schema
    // is still there, with one row for each version.
    const auto versions = reopened.writer().performAndWait(
        [](SQLiteConnection& connection) { return connection.scalarInt("SELECT COUNT(*) FROM schema_migrations"); });
    EXPECT_EQ(versions, latestSchemaVersion);
}

TEST(DatabaseManagerTest, ANewArchiveHasLargePagesAndAnExistingOneKeepsItsOwn) {
    TemporaryDirectory home;
    // Writes a row before asking, so that the size is that of a database in use. The row also
    // serves the count at the end of the test.
    const auto pageSizeOf = [](DatabaseManager& manager) {
        return manager.writer().performAndWait([](SQLiteConnection& connection) {
            migrateDatabase(connection);
            connection.run("INSERT INTO sources(id, kind, created_at, updated_at) VALUES ('codex', 'codex', 1, 1)");
            return connection.scalarInt("PRAGMA page_size");
        });
    };
    DatabaseManager fresh(home / "new.sqlite");
    EXPECT_EQ(pageSizeOf(fresh), 16384);

    // An archive that an earlier build made with SQLite's own page size.
    {
        // The block closes this connection before the manager opens the same file.
        SQLiteConnection earlier(home / "earlier.sqlite", SQLiteConnection::OpenMode::readWrite);
        migrateDatabase(earlier);
    }
    DatabaseManager existing(home / "earlier.sqlite");
    // SQLite fixes the page size when the database is first written; asking for another one later
    // has no effect without a VACUUM.
    EXPECT_EQ(pageSizeOf(existing), 4096);
    EXPECT_EQ(existing.writer().performAndWait(
                  [](SQLiteConnection& connection) { return connection.scalarInt("SELECT COUNT(*) FROM sources"); }),
              1);
}

TEST(DatabaseManagerTest, ExistingFolderAndFileKeepTheirOwnersBits) {
    TemporaryDirectory home;
    ScopedEnvironment environment("XDG_DATA_HOME", home.path().c_str());
    const auto folder = home / "Vellowstrand";
    writeFile(folder / "history.sqlite", "");
    std::filesystem::permissions(folder / "history.sqlite", std::filesystem::perms(0400));
    std::filesystem::permissions(folder, std::filesystem::perms(0500));
    // Either outcome will do: root gets past the bits, another user may be refused. What counts is
    // that opening does not widen the modes.
    try {
        DatabaseManager manager;
    } catch (const SQLiteFailure&) {
        // Refused for a user whom the bits bind; only the bits matter here.
    }
    EXPECT_EQ(permissionsOf(folder), 0500u);
    EXPECT_EQ(permissionsOf(folder / "history.sqlite"), 0400u);
}

// Runs `attempt` in a child process as an unprivileged user, in `folder`, which becomes that
// user's, and returns its answer: root is bound by no mode bit, and these cases are about them.
std::string inFolderAsUnprivilegedUser(const std::filesystem::path& folder, const std::function<std::string()>& attempt) {
    constexpr uid_t nobody = 65534;
    // SQLite opens a file by its absolute path: every folder above must let that user pass, for a while.
    std::vector<std::filesystem::path> closedAbove;
    // Without root there is nothing to hand over: the user running the test is already bound by
    // the mode bits.
    if (geteuid() == 0) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            EXPECT_EQ(lchown(entry.path().c_str(), nobody, nobody), 0);
        }
        // The iterator yields what is in the folder but not the folder itself, which needs its own
        // call.
        EXPECT_EQ(chown(folder.c_str(), nobody, nobody), 0);
        // Walks up and stops before the root folder, which is its own parent: for /tmp/x/home it
        // looks at /tmp/x and /tmp.
        for (auto above = std::filesystem::absolute(folder).parent_path(); above != above.parent_path(); above = above.parent_path()) {
            if ((std::filesystem::status(above).permissions() & std::filesystem::perms::others_exec) ==
                std::filesystem::perms::none) {
                // Only folders that lacked the bit are noted, so that closing them again does not
                // take it from one that had it before.
                closedAbove.push_back(above);
                std::filesystem::permissions(above, std::filesystem::perms::others_exec,
                                             std::filesystem::perm_options::add);
            }
        }
    }
    // Works through its destructor, so the folders are closed on each return, even the early one
    // without a pipe. It is declared after the list it refers to and is therefore destroyed before
    // it.
    struct CloseAgain {
        const std::vector<std::filesystem::path>& folders;
        ~CloseAgain() {
            for (const auto& above : folders) {
                std::filesystem::permissions(above, std::filesystem::perms::others_exec,
                                             std::filesystem::perm_options::remove);
            }
        }
    } closeAgain{closedAbove};
    int ends[2];
    if (pipe(ends) != 0) {
        return "no pipe";
    }
    const pid_t child = fork();
    if (child == 0) {
        // Each side closes the end it does not use.
        close(ends[0]);
        std::string answer;
        // The groups go first and the user last: once the user id is given up, the process may no
        // longer change its groups. Entering the folder lets the attempt use a relative path.
        if (chdir(folder.c_str()) != 0 ||
            (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0))) {
            answer = "unable to become an unprivileged user";
        } else {
            answer = attempt();
        }
        const ssize_t written = write(ends[1], answer.data(), answer.size());
        // Leaves without running destructors, which would close the folders above and delete the
        // temporary folder while the parent still needs them. A write cut short shows in the exit
        // code.
        _exit(written == static_cast<ssize_t>(answer.size()) ? 0 : 1);
    }
    // While the parent held this end open, its read would never see the end of the data and would
    // wait forever.
    close(ends[1]);
    std::string answer;
    char buffer[4096];
    for (ssize_t count; (count = read(ends[0], buffer, sizeof buffer)) > 0;) {
        answer.append(buffer, static_cast<size_t>(count));
    }
    close(ends[0]);
    int status = 0;
    // Waits only after reading to the end, so that a child with a long answer cannot get stuck on
    // a full pipe.
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return answer;
}

// One archive that cannot be written. fileMode counts only when fileExists is set, and reason is
// the end of the expected error message. GoogleTest finds PrintTo by the argument's type and
// prints the name instead of raw bytes.
struct ReadOnlyArchiveCase {
    const char* name;
    bool fileExists;
    std::filesystem::perms fileMode;
    std::filesystem::perms folderMode;
    const char* reason;
    friend void PrintTo(const ReadOnlyArchiveCase& scenario, std::ostream* stream) { *stream << scenario.name; }
};

class ReadOnlyArchiveCases : public ::testing::TestWithParam<ReadOnlyArchiveCase> {};

// SQLite would open such an archive read-only, or fail later for want of its write-ahead log, and
// nothing would ever be indexed: the manager refuses it and says why.
TEST_P(ReadOnlyArchiveCases, IsRefusedWithTheReason) {
    const auto& scenario = GetParam();
    TemporaryDirectory home;
    const auto folder = home / "Vellowstrand";
    std::filesystem::create_directories(folder);
    if (scenario.fileExists) {
        // The manager is a temporary and is gone at the end of this statement, before the file's
        // mode is reduced.
        DatabaseManager(folder / "history.sqlite")
            .writer()
            .performAndWait([](SQLiteConnection& connection) { migrateDatabase(connection); });
        std::filesystem::permissions(folder / "history.sqlite", scenario.fileMode);
    }
    // Comes after the file has been created, which a read-only folder would prevent for an
    // ordinary user.
    std::filesystem::permissions(folder, scenario.folderMode);
    const std::string before = scenario.fileExists ? readFile(folder / "history.sqlite") : "";

    // Under root the whole home is handed to the unprivileged user, so that the owner bits of the
    // scenario are the ones that bind it.
    const auto answer = inFolderAsUnprivilegedUser(home.path(), [] {
        try {
            // The path is relative to the home that the child has entered, so the error text is
            // the same on each run, whatever the temporary folder is called.
            DatabaseManager manager("Vellowstrand/history.sqlite");
            manager.writer().performAndWait([](SQLiteConnection& connection) { migrateDatabase(connection); });
            return std::string("opened");
        } catch (const std::exception& error) {
            return std::string(error.what());
        }
    });
    EXPECT_EQ(answer, std::string("Unable to open SQLite database at Vellowstrand/history.sqlite: ") + scenario.reason);
    // Lets the owner into the folder again after the attempt.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    // Where there was a file, the refused attempt must have left its bytes as they were.
    EXPECT_EQ(scenario.fileExists ? readFile(folder / "history.sqlite") : "", before);
}

using std::filesystem::perms;
// The names become part of the test names, so they consist of letters only. The last case has no
// file, and its file mode is never applied.
INSTANTIATE_TEST_SUITE_P(
    Archives, ReadOnlyArchiveCases,
    ::testing::Values(ReadOnlyArchiveCase{"ReadOnlyFile", true, perms(0400), perms(0700), "the file is read-only"},
                      ReadOnlyArchiveCase{"ReadOnlyFolder", true, perms(0600), perms(0500), "its folder is read-only"},
                      ReadOnlyArchiveCase{"ReadOnlyEmptyFolder", false, perms(0600), perms(0500),
                                          "its folder is read-only"}),
    [](const auto& instance) { return std::string(instance.param.name); });

}  // namespace
}  // namespace vellowstrand
