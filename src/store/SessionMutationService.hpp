#pragma once

#include <future>
#include <memory>
#include <string>

#include "platform/SerialExecutor.hpp"
#include "store/DatabaseWriter.hpp"
#include "store/ProviderSessionDeleteClient.hpp"
#include "store/SessionMutationError.hpp"

namespace vellowstrand {

// Archives, unarchives and permanently deletes stored sessions. Every statement runs on the
// writer, each change in one transaction; an agent's delete command runs on this service's own
// executor, so a slow tool never holds up the writer.
class SessionMutationService {
public:
    SessionMutationService(std::shared_ptr<DatabaseWriter> writer, ProviderSessionDeleteClient sourceDeleter);

    // Marks the session archived (keeping the first archiving time) and drops its search documents.
    // A session id that names no row changes nothing. Throws SQLiteFailure.
    std::future<void> archive(std::string sessionID);

    // Clears the archived mark and rebuilds the session's search documents from its stored blocks.
    // A session id that names no row changes nothing. Throws SQLiteFailure.
    std::future<void> unarchive(std::string sessionID);

    // Deletes the session at its source where that is needed and possible, then locally, leaving a
    // tombstone so that no import brings it back. Throws SessionMutationError, ProviderDeleteError,
    // SQLiteFailure, or std::system_error when the agent's command cannot be started.
    std::future<void> deleteSession(std::string sessionID);

    // The same three, handing the outcome to `done` on the service's thread.
    void archive(std::string sessionID, Completion<void> done);
    void unarchive(std::string sessionID, Completion<void> done);
    void deleteSession(std::string sessionID, Completion<void> done);

private:
    void archiveOnExecutor(const std::string& sessionID);
    void unarchiveOnExecutor(const std::string& sessionID);
    void deleteOnExecutor(const std::string& sessionID);

    // Set in the constructor, then constant; both may be used from any thread.
    std::shared_ptr<DatabaseWriter> writer_;
    ProviderSessionDeleteClient sourceDeleter_;
    // Declared last: it finishes its jobs before the members they use go away.
    SerialExecutor executor_{"session-mutation"};
};

}  // namespace vellowstrand
