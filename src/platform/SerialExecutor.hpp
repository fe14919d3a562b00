#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>

#include "platform/Outcome.hpp"

namespace vellowstrand {

// One thread running jobs one at a time, in the order they were handed in.
// Never wait on a future of this executor from inside one of its own jobs:
// that job would wait for itself.
class SerialExecutor {
public:
    explicit SerialExecutor(std::string name = "serial");
    ~SerialExecutor();

    SerialExecutor(const SerialExecutor&) = delete;
    SerialExecutor& operator=(const SerialExecutor&) = delete;

    // Runs `job` on the executor; its result or exception travels through the future.
    template <typename Job>
    auto perform(Job job) -> std::future<std::invoke_result_t<Job&>> {
        using Result = std::invoke_result_t<Job&>;
        auto task = std::make_shared<std::packaged_task<Result()>>(std::move(job));
        auto future = task->get_future();
        enqueue([task] { (*task)(); });
        return future;
    }

    // Runs `job` and then hands its outcome to `done`, on this executor's thread; nobody waits.
    // A job handed in after shutdown is dropped and `done` is never called.
    template <typename Job>
    void perform(Job job, Completion<std::invoke_result_t<Job&>> done) {
        using Result = std::invoke_result_t<Job&>;
        enqueue([job = std::move(job), done = std::move(done)]() mutable {
            done(Outcome<Result>::capture(job));
        });
    }

    // Runs `job` without a result to wait for.
    void post(std::function<void()> job);

    // True when called from this executor's own thread.
    bool isCurrent() const;

    // Lets queued jobs finish, then joins the thread. Jobs handed in afterwards are dropped.
    void shutdown();

private:
    void enqueue(std::function<void()> job);
    void runLoop();

    // Set in the constructor, then constant.
    std::string name_;
    // Guarded by mutex_.
    mutable std::mutex mutex_;
    std::condition_variable wakeUp_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    // Started by the constructor; joined by the first shutdown from another thread.
    std::thread thread_;
};

}  // namespace vellowstrand
