#include "store/DatabaseManager.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>

#include "platform/FileDescriptor.hpp"
#include "platform/Paths.hpp"
#include "store/SQLiteFailure.hpp"

namespace vellowstrand {

namespace {

// The archive holds whole conversations: create the file private before SQLite opens it,
// and take away what an older build left open to others, but never the owner's own bits: a
// file made read-only stays so. WAL and shared-memory files inherit its mode.
void protectDatabaseFile(const std::filesystem::path& path) {
    const FileDescriptor file(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR));
    struct stat status {};
    if (file.isOpen() && fstat(file.get(), &status) == 0 && (status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        fchmod(file.get(), status.st_mode & S_IRWXU);
    }
}

// SQLite would open a read-only archive, or one whose folder cannot take its write-ahead log,
// without a word, and then no write would ever land: refuse it here, where the reason can be said.
void requireWritableFolder(const std::filesystem::path& path) {
    const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0 && (errno == EACCES || errno == EROFS)) {
        throw SQLiteFailure::open(path.string(), "its folder is read-only");
    }
}

// One process writes an archive. A second one (a desktop session and an ssh login do not meet at
// the single-instance socket) would wait on the first one's commit groups, which hold the write lock
// as long as SQLite's busy time-out, and mark its sources "database is locked"; it is refused here
// instead, with the reason. The lock is the kernel's: it goes with the process, however that ends.
// The file stays: removed, a later process could lock a new file while an earlier one holds the old.
FileDescriptor lockArchive(const std::filesystem::path& path) {
    std::optional<FileDescriptor> lock;
    try {
        lock = lockFile(path.string() + ".lock", false);
    } catch (const std::system_error& error) {
        throw SQLiteFailure::open(path.string(), error.what());
    }
    if (!lock) {
        throw SQLiteFailure::open(path.string(),
                                  "another Vellowstrand process is using it (perhaps in another login session); "
                                  "quit that one to open it here");
    }
    return std::move(*lock);
}

void requireWritableFile(SQLiteConnection& connection) {
    if (sqlite3_db_readonly(connection.handle(), "main") == 1) {
        throw SQLiteFailure::open(connection.path().string(), "the file is read-only");
    }
}

// A statement that may stop halfway inside a transaction keeps the first copy of every page it
// changes, to undo itself; kept in memory, those copies cost no system calls.
// A new archive gets 16 KiB pages: a first import then writes its rows and full-text segments in
// a quarter of the pages, a third faster than with SQLite's 4 KiB; an existing file keeps its own.
// No `wal_autocheckpoint` here or later: it would take the place of the writer's checkpointer.
constexpr const char* writerSettingsSQL = "PRAGMA temp_store = MEMORY; PRAGMA page_size = 16384;";

std::unique_ptr<SQLiteConnection> openWriterConnection(const std::filesystem::path& path) {
    auto connection = std::make_unique<SQLiteConnection>(path, SQLiteConnection::OpenMode::readWrite);
    requireWritableFile(*connection);
    connection->execute(writerSettingsSQL);
    return connection;
}

}  // namespace

std::filesystem::path DatabaseManager::defaultDatabasePath() {
    const auto folder = applicationSupportDirectory() / "Vellowstrand";
    createPrivateDirectory(folder);
    return folder / "history.sqlite";
}

DatabaseManager::DatabaseManager() : DatabaseManager(defaultDatabasePath()) {}

DatabaseManager::DatabaseManager(std::filesystem::path databasePath) : databasePath_(std::move(databasePath)) {
    requireWritableFolder(databasePath_);
    archiveLock_ = lockArchive(databasePath_);
    protectDatabaseFile(databasePath_);
    writer_ = std::make_shared<DatabaseWriter>(openWriterConnection(databasePath_));
}

}  // namespace vellowstrand
