#pragma once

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

    // Waits for the job's result; never call from a job of this writer.
    template <typename Job>
    auto performAndWait(Job job) {
        return perform(std::move(job)).get();
    }

    void shutdown() { executor_.shutdown(); }

private:
    std::unique_ptr<SQLiteConnection> connection_;
    SerialExecutor executor_;
};

}  // namespace vellowstrand
