#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SerialExecutor.hpp"
#include "store/DomainTypes.hpp"
#include "store/SharedRecords.hpp"

namespace vellowstrand {

class SQLiteConnection;
class SearchConnectionPool;

// The error of a search that a newer search replaced before it could answer; callers drop it.
class SearchCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "search superseded by a newer search"; }
};

// Answers the search window's list: full-text search over active sessions, the recent sessions
// when there is nothing to search for, and the archived sessions filtered by a pattern. Reads
// through a read-only connection opened for each call, on its own thread, one call at a time; a
// search with many matches can also rank on a few read-only connections the service keeps open.
class SearchService {
public:
    // A search with many matches ranks in parts on the searching thread and on
    // `rankingConnections` more read connections, a few by default (SearchConnectionPool); with
    // none it always ranks in one statement.
    explicit SearchService(std::filesystem::path databasePath);
    SearchService(std::filesystem::path databasePath, std::size_t rankingConnections);
    ~SearchService();
    SearchService(const SearchService&) = delete;
    SearchService& operator=(const SearchService&) = delete;

    // At most 50 results, one per session. A newer call supersedes this one while it waits or
    // runs (typing produces a call per keystroke); its future then fails with SearchCancelled.
    // Other failures are SQLiteFailure.
    std::future<std::vector<SearchResult>> search(std::string query, std::optional<SourceKind> source,
                                                  SessionLifecycleFilter lifecycle);
    // The same, handing the outcome to `done` on the service's thread.
    void search(std::string query, std::optional<SourceKind> source, SessionLifecycleFilter lifecycle,
                Completion<std::vector<SearchResult>> done);

    const std::filesystem::path& databasePath() const { return databasePath_; }

private:
    std::vector<SearchResult> answer(std::uint64_t generation, const std::string& query,
                                     std::optional<SourceKind> source, SessionLifecycleFilter lifecycle);
    std::vector<SearchResult> rankedSearch(std::uint64_t generation, SQLiteConnection& connection,
                                           const std::vector<std::string>& phrases, std::string_view query,
                                           std::optional<SourceKind> source);
    std::uint64_t supersedeEarlierSearches();
    void throwIfSuperseded(std::uint64_t generation) const;
    void setRunningConnection(SQLiteConnection* connection);

    // Set in the constructor, then constant.
    std::filesystem::path databasePath_;
    // Any thread: every call takes the next generation, and a search compares it with its own.
    std::atomic<std::uint64_t> latestGeneration_{0};
    // Guarded by runningMutex_: the connection of the running search, so that a newer call can
    // interrupt it. The running search also holds the mutex while it clears the pointer before closing.
    std::mutex runningMutex_;
    SQLiteConnection* runningConnection_ = nullptr;
    // Ranks the parts of a search with many matches; its jobs stop once a newer search comes.
    // Used by the executor's thread only; outlives it.
    std::unique_ptr<SearchConnectionPool> pool_;
    // Declared last: it finishes its jobs before the members they use go away.
    SerialExecutor executor_{"search"};
};

}  // namespace vellowstrand
