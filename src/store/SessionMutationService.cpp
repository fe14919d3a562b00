/*
 * Changes a stored session along one path: the future form wraps the completion form, which queues
 * a job on the service's executor, and the job waits for the writer. Archiving and unarchiving
 * keep the session row and its search documents in step. Deleting uses separate turns on the
 * writer: one reads the record, the next removes the local data after the source has been dealt
 * with, and another marks the row if that removal fails. A refused or failed source delete
 * therefore leaves the local session as it was.
 */
#include "store/SessionMutationService.hpp"

#include "store/SharedRecords.hpp"

#include <cassert>
#include <cstdint>
#include <optional>

#include "store/SessionService.hpp"

namespace vellowstrand {

namespace {

// What a delete needs to know of a session.
struct MutableSessionRecord {
    SourceKind source;
    std::string sourceSessionID;
    // Serves only to find the session's import cursors.
    std::optional<std::string> sourcePath;
    std::optional<std::string> cwd;
    bool isDeletedAtSource = false;
};

// Only a row of a known source with an agent's session id can be deleted.
std::optional<MutableSessionRecord> loadRecord(SQLiteConnection& connection, const std::string& sessionID) {
    auto statement = connection.prepare(
        "SELECT source, source_session_id, source_path, cwd, is_deleted_at_source FROM sessions WHERE id=?");
    statement.bind({sessionID});
    if (!statement.step()) {
        return std::nullopt;
    }
    const auto source = sourceKindFromRaw(statement.columnText(0).value_or(""));
    auto sourceSessionID = statement.columnText(1).value_or("");
    // An unknown source or an empty agent id ends like an absent row, so deleteOnExecutor reports
    // these cases as session not found too.
    if (!source || sourceSessionID.empty()) {
        return std::nullopt;
    }
    return MutableSessionRecord{*source, std::move(sourceSessionID), statement.columnText(2), statement.columnText(3),
                                statement.columnInt64(4) != 0};
}

// The tombstone keeps every importer from bringing the session back. Cursors are matched within
// the session's own source: another agent's cursor may share the id or the path text.
void removeLocally(SQLiteConnection& connection, const MutableSessionRecord& record, const std::string& sessionID) {
    // The caller runs these statements in one transaction; split up, a failure could leave a
    // tombstone beside a session that is still stored.
    const std::string source(rawValue(record.source));
    // A second tombstone for the same source and agent id renews deleted_at instead of failing on
    // the conflict.
    connection.run(
        "INSERT INTO session_tombstones(source, source_session_id, deleted_at) VALUES (?, ?, ?) "
        "ON CONFLICT(source, source_session_id) DO UPDATE SET deleted_at=excluded.deleted_at",
        {source, record.sourceSessionID, currentTimestamp()});
    connection.run(
        "DELETE FROM source_cursors WHERE source=? AND (source_item_key=? OR source_item_key=? OR source_path=?)",
        {source, record.sourceSessionID, record.sourcePath, record.sourcePath});
    connection.run("DELETE FROM sessions WHERE id=?", {sessionID});
}

// Runs the agent's own delete command where the session still exists at a source that has one.
void deleteAtSource(const ProviderSessionDeleteClient& sourceDeleter, const MutableSessionRecord& record) {
    // This comes before the switch, so a session already gone at its source can be removed locally
    // even where the source's case below would throw.
    if (record.isDeletedAtSource) {
        return;
    }
    switch (record.source) {
        case SourceKind::codex:
        case SourceKind::geminiCLI:
        case SourceKind::openCode:
            sourceDeleter.deleteSession(record.source, record.sourceSessionID, record.cwd);
            return;
        case SourceKind::claudeCode:
            throw SessionMutationError::unsupported("Claude Code does not provide a safe per-session delete command.");
        default:
            throw SessionMutationError::unsupported("This source does not provide a supported session delete command.");
    }
}

// The waiting form of a mutation, over its completion form.
template <typename Mutation>
std::future<void> waitable(Mutation mutation) {
    auto [done, future] = futureCompletion<void>();
    mutation(std::move(done));
    // A structured binding is not moved implicitly on return, and std::future cannot be copied, so
    // the move must be written out.
    return std::move(future);
}

}  // namespace

SessionMutationService::SessionMutationService(std::shared_ptr<DatabaseWriter> writer,
                                               ProviderSessionDeleteClient sourceDeleter)
    : writer_(std::move(writer)), sourceDeleter_(std::move(sourceDeleter)) {}

std::future<void> SessionMutationService::archive(std::string sessionID) {
    // Capturing sessionID by reference holds because waitable calls the lambda before it returns;
    // the completion form then takes the text over.
    return waitable([&](Completion<void> done) { archive(std::move(sessionID), std::move(done)); });
}

std::future<void> SessionMutationService::unarchive(std::string sessionID) {
    return waitable([&](Completion<void> done) { unarchive(std::move(sessionID), std::move(done)); });
}

std::future<void> SessionMutationService::deleteSession(std::string sessionID) {
    return waitable([&](Completion<void> done) { deleteSession(std::move(sessionID), std::move(done)); });
}

void SessionMutationService::archive(std::string sessionID, Completion<void> done) {
    // The job owns the id, since it may run after this call has returned.
    executor_.perform([this, sessionID = std::move(sessionID)] { archiveOnExecutor(sessionID); }, std::move(done));
}

void SessionMutationService::unarchive(std::string sessionID, Completion<void> done) {
    executor_.perform([this, sessionID = std::move(sessionID)] { unarchiveOnExecutor(sessionID); }, std::move(done));
}

void SessionMutationService::deleteSession(std::string sessionID, Completion<void> done) {
    executor_.perform([this, sessionID = std::move(sessionID)] { deleteOnExecutor(sessionID); }, std::move(done));
}

void SessionMutationService::archiveOnExecutor(const std::string& sessionID) {
    assert(executor_.isCurrent());
    writer_->performAndWait([&sessionID](SQLiteConnection& connection) {
        connection.transaction([&] {
            connection.run("UPDATE sessions SET archived_at=? WHERE id=? AND archived_at IS NULL",
                           {currentTimestamp(), sessionID});
            // Runs even when the update matched no row, so archiving a second time still clears
            // the session's documents.
            connection.run("DELETE FROM search_documents WHERE session_id=?", {sessionID});
        });
    });
}

void SessionMutationService::unarchiveOnExecutor(const std::string& sessionID) {
    assert(executor_.isCurrent());
    writer_->performAndWait([&sessionID](SQLiteConnection& connection) {
        connection.transaction([&] {
            // The mark must go first: rebuildSearchDocuments reads only sessions whose archived_at
            // is null, so in the reverse order it would delete the documents and insert none.
            connection.run("UPDATE sessions SET archived_at=NULL WHERE id=?", {sessionID});
            rebuildSearchDocuments(sessionID, connection);
        });
    });
}

void SessionMutationService::deleteOnExecutor(const std::string& sessionID) {
    assert(executor_.isCurrent());
    const auto record =
        writer_->performAndWait([&sessionID](SQLiteConnection& connection) { return loadRecord(connection, sessionID); });
    if (!record) {
        throw SessionMutationError::sessionNotFound();
    }
    // A throw here skips everything below, so neither the tombstone nor the local removal happens
    // and the user can try again.
    deleteAtSource(sourceDeleter_, *record);
    try {
        writer_->performAndWait([&](SQLiteConnection& connection) {
            connection.transaction([&] { removeLocally(connection, *record, sessionID); });
        });
    } catch (...) {
        if (!record->isDeletedAtSource) {
            // The agent's copy is already gone: keep the local one readable, marked as such, so a
            // later delete goes straight to the local removal.
            try {
                writer_->performAndWait([&sessionID](SQLiteConnection& connection) {
                    connection.run("UPDATE sessions SET is_deleted_at_source=1 WHERE id=?", {sessionID});
                });
            } catch (...) {
            }
        }
        // The caller gets the error of the removal. A failure to set the mark was swallowed above,
        // so it cannot take that error's place.
        throw;
    }
}

}  // namespace vellowstrand
