/*
 * Gives the ingest tests a SQLite archive in a temporary folder, a source with settable answers
 * and a log of status updates. Database work goes through the writer's performAndWait, so a helper
 * has its result when it returns. The fake source and the log may be used from several threads:
 * each guards its counter or lists with its own mutex, but the fake's public settings are read
 * without it and must not change while another thread uses it. A test hands the log's handlers to
 * the code under test, then blocks on the wait functions until enough has arrived.
 */
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ingest/IndexingSource.hpp"
#include "store/DatabaseMigrations.hpp"
#include "store/DatabaseWriter.hpp"
#include "store/SharedRecords.hpp"
#include "store/StoreTestRows.hpp"
#include "support/TestSupport.hpp"

namespace vellowstrand::testing {

// A migrated archive in a temporary folder with its writer.
class TestArchive {
public:
    // The connection path is built from `folder`, which exists by then because members are
    // initialised in declaration order.
    TestArchive()
        : writer(std::make_shared<DatabaseWriter>(
              std::make_unique<SQLiteConnection>(folder / "history.sqlite", SQLiteConnection::OpenMode::readWrite))) {
        writer->performAndWait([](SQLiteConnection& connection) { migrateDatabase(connection); });
    }

    std::vector<std::string> column(const std::string& sql, const std::vector<SQLiteValue>& values = {}) {
        // Capturing by reference works because the call returns the lambda's own result, so the
        // lambda has run before the arguments go away.
        return writer->performAndWait(
            [&](SQLiteConnection& connection) { return textColumn(connection, sql, values); });
    }

    void execute(const std::string& sql) {
        writer->performAndWait([&](SQLiteConnection& connection) { connection.execute(sql); });
    }

    // A stored session of `source` whose source copy is at `sourcePath`.
    void insertSession(const std::string& id, const std::string& source, const std::string& sourcePath,
                       bool deletedAtSource = false) {
        // `id` is bound twice, as the row's id and as the source's session id; both times are
        // fixed at 1.
        writer->performAndWait([&](SQLiteConnection& connection) {
            connection.run(
                "INSERT INTO sessions(id, source, source_session_id, session_kind, source_path, is_deleted_at_source, "
                "imported_at, last_indexed_at) VALUES (?, ?, ?, 'coding', ?, ?, 1, 1)",
                {id, source, id, sourcePath, deletedAtSource});
        });
    }

    std::string goneFlag(const std::string& id) {
        // at(0) throws when no session has this id, so a missing row cannot pass for a flag. The
        // flag comes back as text, "0" or "1".
        return column("SELECT is_deleted_at_source FROM sessions WHERE id=?", {id}).at(0);
    }

    // Must stay declared before `writer`: it is built first and destroyed last, so the archive
    // lets go of its writer before the folder goes.
    TemporaryDirectory folder;
    std::shared_ptr<DatabaseWriter> writer;
};

// A source whose answers the test sets.
class FakeSource : public IndexingSource {
public:
    explicit FakeSource(SourceKind kind) : kind_(kind) {}

    SourceKind kind() const override { return kind_; }
    std::optional<std::filesystem::path> watchedRoot() const override { return root; }
    bool isDetected() const override { return detected; }
    SessionDiscovery discoverSessions(std::stop_token) const override {
        {
            // The lock ends before `discover` is called, so the callback may block or call
            // discoveries() without a deadlock on this non-recursive mutex.
            std::lock_guard lock(mutex_);
            ++discoveries_;
        }
        // With no callback set, the answer is a default-constructed discovery. The call has been
        // counted either way.
        return discover ? discover() : SessionDiscovery{};
    }

    int discoveries() const {
        std::lock_guard lock(mutex_);
        return discoveries_;
    }

    bool detected = true;
    std::optional<std::filesystem::path> root;
    std::function<SessionDiscovery()> discover;

private:
    SourceKind kind_;
    mutable std::mutex mutex_;
    mutable int discoveries_ = 0;
};

// Collects the status updates in the order they arrive, from whichever thread.
class StatusLog {
public:
    // The returned function holds a plain pointer to this log, so the log must outlive every copy
    // of it.
    std::function<void(SourceStatusUpdate)> handler() {
        return [this](SourceStatusUpdate update) {
            std::lock_guard lock(mutex_);
            updates_.push_back(std::move(update));
            arrived_.notify_all();
        };
    }

    // Waits, within a generous bound, until `count` updates equal to `update` have arrived.
    bool waitFor(const SourceStatusUpdate& update, std::size_t count = 1) {
        std::unique_lock lock(mutex_);
        // The predicate is also checked before the first wait, so updates that arrived earlier
        // count. After 30 seconds without enough of them the result is false.
        return arrived_.wait_for(lock, std::chrono::seconds(30), [&] {
            return static_cast<std::size_t>(std::count(updates_.begin(), updates_.end(), update)) >= count;
        });
    }

    std::vector<SourceStatusUpdate> updates() const {
        std::lock_guard lock(mutex_);
        return updates_;
    }

    // Records, for every pass that ends, how many updates had arrived by then.
    std::function<void(bool)> passEndHandler() {
        return [this](bool) {
            std::lock_guard lock(mutex_);
            // Two updates, a pass end, one more update and another pass end give {2, 3}.
            passEnds_.push_back(updates_.size());
            arrived_.notify_all();
        };
    }

    // Waits, within the same bound, until `count` passes have ended; gives their update counts.
    std::vector<std::size_t> waitForPassEnds(std::size_t count) {
        std::unique_lock lock(mutex_);
        // The outcome of the wait is dropped: after a time-out the list is shorter than `count`,
        // so callers must check its size before indexing.
        arrived_.wait_for(lock, std::chrono::seconds(30), [&] { return passEnds_.size() >= count; });
        return passEnds_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<SourceStatusUpdate> updates_;
    std::vector<std::size_t> passEnds_;
};

}  // namespace vellowstrand::testing
