#pragma once

#include <cassert>
#include <future>
#include <memory>
#include <type_traits>

#include "platform/SerialExecutor.hpp"
#include "store/SQLiteConnection.hpp"

namespace vellowstrand {

// Owns the process's one read-write connection; every write runs as a job here, one at a time,
// so transactions never interleave.
class DatabaseWriter {
public:
    explicit DatabaseWriter(std::unique_ptr<SQLiteConnection> connection)
        : connection_(std::move(connection)), executor_("db-writer") {}

    ~DatabaseWriter() { executor_.shutdown(); }

    template <typename Job>
    auto perform(Job job) -> std::future<std::invoke_result_t<Job&, SQLiteConnection&>> {
        return executor_.perform([this, job = std::move(job)]() mutable { return job(*connection_); });
    }

    // Runs the job and hands its outcome to `done` on the writer's thread.
    template <typename Job>
    void perform(Job job, Completion<std::invoke_result_t<Job&, SQLiteConnection&>> done) {
        executor_.perform([this, job = std::move(job)]() mutable { return job(*connection_); }, std::move(done));
    }

    // Waits for the job's result. A job of this writer must not call it: it would wait for itself.
    template <typename Job>
    auto performAndWait(Job job) {
        assert(!executor_.isCurrent() && "a writer job waits on its own writer");
        return perform(std::move(job)).get();
    }

    void shutdown() { executor_.shutdown(); }

private:
    // Used by the executor's jobs only, one at a time.
    std::unique_ptr<SQLiteConnection> connection_;
    // Thread-safe.
    SerialExecutor executor_;
};

}  // namespace vellowstrand
