#include "store/DatabaseManager.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include "platform/FileDescriptor.hpp"
#include "platform/Paths.hpp"

namespace vellowstrand {

namespace {

// The archive holds whole conversations: create the file private before SQLite opens it,
// and tighten a file left readable by an older build. WAL and shared-memory files inherit its mode.
void protectDatabaseFile(const std::filesystem::path& path) {
    const FileDescriptor file(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR));
    if (file.isOpen()) {
        fchmod(file.get(), S_IRUSR | S_IWUSR);
    }
}

// Import batches are small transactions that rewrite the same b-tree and full-text pages again
// and again: a longer write-ahead log between automatic checkpoints (10,000 pages, about 40 MB)
// copies such a page back once instead of many times and stops the writer for fewer fsyncs.
constexpr const char* writerSettingsSQL = "PRAGMA wal_autocheckpoint = 10000;";

std::unique_ptr<SQLiteConnection> openWriterConnection(const std::filesystem::path& path) {
    auto connection = std::make_unique<SQLiteConnection>(path, SQLiteConnection::OpenMode::readWrite);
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
    protectDatabaseFile(databasePath_);
    writer_ = std::make_shared<DatabaseWriter>(openWriterConnection(databasePath_));
}

}  // namespace vellowstrand
