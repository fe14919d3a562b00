#pragma once

#include <cassert>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <type_traits>

#include "platform/ProcessMemory.hpp"
#include "platform/SerialExecutor.hpp"
#include "store/CommitGroup.hpp"
#include "store/SQLiteConnection.hpp"
#include "store/WalCheckpointer.hpp"

namespace vellowstrand {

// Owns the process's one read-write connection; every write runs as a job here, one at a time,
// so transactions never interleave. Import batches may share a commit group (CommitGroup); any
// other job finds the group committed. The log is copied back beside it (WalCheckpointer).
class DatabaseWriter {
public:
    explicit DatabaseWriter(std::unique_ptr<SQLiteConnection> connection, CommitGroup::Limits limits = {})
        : connection_(std::move(connection)),
          checkpointer_(*connection_,
                        WalCheckpointer::Limits::forPageSize(static_cast<int>(connection_->scalarInt("PRAGMA page_size")))),
          commitGroup_(limits),
          logPath_(connection_->path().string() + "-wal"),
          executor_("db-writer") {}

    ~DatabaseWriter() { shutdown(); }

    template <typename Job>
    auto perform(Job job) -> std::future<std::invoke_result_t<Job&, SQLiteConnection&>> {
        return executor_.perform(afterCommittingGroup(std::move(job)));
    }

    // Runs the job and hands its outcome to `done` on the writer's thread.
    template <typename Job>
    void perform(Job job, Completion<std::invoke_result_t<Job&, SQLiteConnection&>> done) {
        executor_.perform(afterCommittingGroup(std::move(job)), std::move(done));
    }

    // One batch of an import, written in the commit group with the cursor it carries; it commits
    // with the group, soon after the import catches up.
    template <typename Job>
    auto performImportBatch(Job job) -> std::future<std::invoke_result_t<Job&, SQLiteConnection&>> {
        return executor_.perform([this, job = std::move(job)]() mutable {
            return runInside(job, *connection_,
                             [this](const std::function<void()>& body) { commitGroup_.writeBatch(*connection_, body); });
        });
    }

    // Transactions of import batches committed so far; it grows when imported sessions become
    // readable. Any thread.
    std::uint64_t importCommits() const { return commitGroup_.commits(); }

    // A job of an import that reads only: it runs beside an open commit group and waits for
    // nothing. Not from a job of this writer.
    template <typename Job>
    auto performImportReadAndWait(Job job) {
        assert(!executor_.isCurrent() && "a writer job waits on its own writer");
        return executor_
            .perform([this, job = std::move(job)]() mutable {
                commitGroup_.commitIfDue(*connection_);
                return job(*connection_);
            })
            .get();
    }

    // Waits for the job's result. A job of this writer must not call it: it would wait for itself.
    template <typename Job>
    auto performAndWait(Job job) {
        assert(!executor_.isCurrent() && "a writer job waits on its own writer");
        return perform(std::move(job)).get();
    }

    // Commits an open group (which ends the catch-up), copies the whole log back and empties it,
    // so that the main file alone holds the archive (a copy of it is a backup), and gives back
    // the memory that imports took: SQLite's caches and what the allocator keeps of them. The
    // next writes fill the caches again, so it pays after a catch-up or a pause, not after each
    // small write. Returns false when the log stays (WalCheckpointer::startOver). Not from a job
    // of this writer.
    bool settleAfterImport() {
        const bool emptied = performAndWait([this](SQLiteConnection& connection) {
            const bool logEmptied = checkpointer_.startOver();
            connection.execute("PRAGMA shrink_memory");
            return logEmptied;
        });
        returnFreeMemoryToSystem();
        return emptied;
    }

    // Before an import that holds much memory of its own while it parses (a large export): the
    // catch-up's cache drops its pages beyond half its size (CommitGroup::shedCatchUpCache), an
    // open group stays open, and the pages dropped go back to the system. Queued after the jobs
    // before it, without waiting: the export is parsed while an earlier export's batch is written.
    void shedCatchUpCache() {
        executor_.post([this] {
            commitGroup_.shedCatchUpCache(*connection_);
            returnFreeMemoryToSystem();
        });
    }

    // The length of the log file beside the database; 0 when there is none. Any thread.
    std::uint64_t logBytes() const {
        std::error_code error;
        const auto bytes = std::filesystem::file_size(logPath_, error);
        return error ? 0 : bytes;
    }

    // Commits an open commit group, lets queued jobs finish and stops.
    void shutdown() {
        executor_.post([this] { commitGroup_.commit(*connection_); });
        executor_.shutdown();
    }

private:
    // The job's result, the job run by `enclose` (a transaction of some kind), which runs the body
    // it is given once and rethrows its error.
    template <typename Job, typename Enclose>
    static auto runInside(Job& job, SQLiteConnection& connection, Enclose enclose) {
        using Result = std::invoke_result_t<Job&, SQLiteConnection&>;
        if constexpr (std::is_void_v<Result>) {
            enclose([&] { job(connection); });
        } else {
            std::optional<Result> result;
            enclose([&] { result.emplace(job(connection)); });
            return std::move(*result);
        }
    }

    template <typename Job>
    auto afterCommittingGroup(Job job) {
        return [this, job = std::move(job)]() mutable {
            commitGroup_.commit(*connection_);
            return job(*connection_);
        };
    }

    // Used by the executor's jobs only, one at a time; the checkpointer watches its commits.
    std::unique_ptr<SQLiteConnection> connection_;
    WalCheckpointer checkpointer_;
    CommitGroup commitGroup_;
    const std::filesystem::path logPath_;
    // Thread-safe.
    SerialExecutor executor_;
};

}  // namespace vellowstrand
