#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/SerialExecutor.hpp"
#include "store/SessionPreview.hpp"

namespace vellowstrand {

class SQLiteConnection;

// The outcome of a load that the service's stop, or its caller's loss of interest, ended before
// it finished.
class SessionLoadCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "transcript load cancelled"; }
};

// Loads one session's transcript and, on demand, the content of its tool blocks. Runs on its own
// thread, one call at a time, through a read-only connection opened on first use and then kept.
class SessionService {
public:
    explicit SessionService(std::filesystem::path databasePath);
    // Ends the running load and the queued ones with SessionLoadCancelled, as the indexing's stop
    // ends a pass: a transcript of a million messages takes most of a minute to read, and a quit
    // must not wait for it.
    ~SessionService();
    SessionService(const SessionService&) = delete;
    SessionService& operator=(const SessionService&) = delete;

    // Returns true once nobody will show a load's answer; asked from the service's thread.
    using Abandoned = std::function<bool()>;

    // The session's header and visible transcript; absent for an unknown or a subagent's session.
    // Logs one "preview_loaded" line per transcript loaded. Fails with SQLiteFailure. A load that
    // is `abandoned` before it begins, or while it reads, ends with SessionLoadCancelled, so that
    // the loads queued behind it (the session the user picked since) start at once.
    std::future<std::optional<SessionPreview>> loadPreview(std::string sessionID);
    void loadPreview(std::string sessionID, Completion<std::optional<SessionPreview>> done,
                     Abandoned abandoned = {});

    // The session's tool-call, tool-result and error blocks among the ids, with their full content,
    // in transcript order. Fails with SQLiteFailure.
    std::future<std::vector<PreviewBlock>> loadToolBlocks(std::string sessionID, std::vector<std::string> blockIDs);
    void loadToolBlocks(std::string sessionID, std::vector<std::string> blockIDs,
                        Completion<std::vector<PreviewBlock>> done);

    const std::filesystem::path& databasePath() const { return databasePath_; }

private:
    SQLiteConnection& readConnection();
    template <typename Load>
    auto unlessStopped(Load load, const Abandoned& abandoned = {});

    // Set in the constructor, then constant.
    std::filesystem::path databasePath_;
    // Any thread: asks the loads to end.
    std::stop_source stop_;
    // The executor's jobs only.
    std::unique_ptr<SQLiteConnection> readConnection_;
    // Declared last: it finishes its jobs before the members they use go away.
    SerialExecutor executor_{"session"};
};

// Replaces the session's search documents and full-text rows with fresh ones built from its
// stored user and assistant text and code blocks; an archived or subagent session gets none.
// Runs on the caller's read-write connection inside the caller's transaction.
void rebuildSearchDocuments(const std::string& sessionID, SQLiteConnection& connection);

}  // namespace vellowstrand
