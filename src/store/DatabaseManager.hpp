#pragma once

#include <filesystem>
#include <memory>

#include "store/DatabaseWriter.hpp"

namespace vellowstrand {

// Locates the archive ("Vellowstrand/history.sqlite" under the data directory) and holds its writer.
class DatabaseManager {
public:
    // The default location; creates the private folder and a private database file.
    DatabaseManager();
    // An explicit database file, for tools and benchmarks that work on another archive.
    explicit DatabaseManager(std::filesystem::path databasePath);

    static std::filesystem::path defaultDatabasePath();

    const std::filesystem::path& url() const { return databasePath_; }
    DatabaseWriter& writer() const { return *writer_; }
    std::shared_ptr<DatabaseWriter> sharedWriter() const { return writer_; }

private:
    std::filesystem::path databasePath_;
    std::shared_ptr<DatabaseWriter> writer_;
};

}  // namespace vellowstrand
