#include <gtest/gtest.h>

#include <sys/stat.h>

#include "store/DatabaseManager.hpp"
#include "store/DatabaseMigrations.hpp"
#include "support/TestSupport.hpp"

namespace vellowstrand {
namespace {

using namespace testing;

mode_t permissionsOf(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 0777;
}

TEST(DatabaseManagerTest, CreatesAPrivateFolderAndFileAndReopensThem) {
    TemporaryDirectory home;
    const auto dataHome = home / "missing/parents/share";
    ScopedEnvironment environment("XDG_DATA_HOME", dataHome.c_str());
    const auto folder = dataHome / "Vellowstrand";
    {
        DatabaseManager manager;
        EXPECT_EQ(manager.url(), folder / "history.sqlite");
        manager.writer().performAndWait([](SQLiteConnection& connection) { migrateDatabase(connection); });
        EXPECT_EQ(permissionsOf(folder), 0700u);
        EXPECT_EQ(permissionsOf(manager.url()), 0600u);
        // The write-ahead log holds the same conversations.
        EXPECT_EQ(permissionsOf(folder / "history.sqlite-wal"), 0600u);
    }

    // A folder and file left readable by others are tightened when the archive is opened again.
    std::filesystem::permissions(folder, std::filesystem::perms(0755));
    std::filesystem::permissions(folder / "history.sqlite", std::filesystem::perms(0644));
    DatabaseManager reopened;
    EXPECT_EQ(permissionsOf(folder), 0700u);
    EXPECT_EQ(permissionsOf(reopened.url()), 0600u);
    const auto versions = reopened.writer().performAndWait(
        [](SQLiteConnection& connection) { return connection.scalarInt("SELECT COUNT(*) FROM schema_migrations"); });
    EXPECT_EQ(versions, latestSchemaVersion);
}

}  // namespace
}  // namespace vellowstrand
