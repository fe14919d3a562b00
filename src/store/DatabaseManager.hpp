#pragma once

#include <filesystem>
#include <memory>

#include "platform/FileDescriptor.hpp"
#include "store/DatabaseWriter.hpp"

namespace vellowstrand {

// Locates the archive ("Vellowstrand/history.sqlite" under the data directory) and holds its writer,
// and, while it lives, the lock that keeps every other process from writing the archive
// ("history.sqlite.lock" beside it).
class DatabaseManager {
public:
    // The default location; creates the private folder and a private database file.
    DatabaseManager();
    // An explicit database file, for tools and benchmarks that work on another archive. Fails with
    // SQLiteFailure when another manager, in this process or another, holds the archive.
    explicit DatabaseManager(std::filesystem::path databasePath);

    static std::filesystem::path defaultDatabasePath();

    const std::filesystem::path& url() const { return databasePath_; }
    DatabaseWriter& writer() const { return *writer_; }
    std::shared_ptr<DatabaseWriter> sharedWriter() const { return writer_; }

private:
    std::filesystem::path databasePath_;
    // Declared before the writer: released after it.
    FileDescriptor archiveLock_;
    std::shared_ptr<DatabaseWriter> writer_;
};

}  // namespace vellowstrand
