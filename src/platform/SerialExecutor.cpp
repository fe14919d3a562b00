/*
 * Runs jobs on one worker thread fed from a mutex-guarded queue. Both `perform` templates and
 * `post` go through `enqueue`, which signals the loop; shutdown sets a flag under the same mutex,
 * and the loop ends only when that flag is set and the queue is empty.
 */
#include "platform/SerialExecutor.hpp"

#include <pthread.h>

namespace vellowstrand {

SerialExecutor::SerialExecutor(std::string name) : name_(std::move(name)) {
    thread_ = std::thread([this] { runLoop(); });
}

SerialExecutor::~SerialExecutor() { shutdown(); }

void SerialExecutor::post(std::function<void()> job) {
    enqueue([job = std::move(job)] {
        try {
            job();
        } catch (...) {
            // A posted job has nobody to report to; it must not end the executor.
        }
    });
}

bool SerialExecutor::isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

void SerialExecutor::shutdown() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            if (thread_.joinable() && !isCurrent()) {
                thread_.join();
            }
            return;
        }
        stopping_ = true;
    }
    wakeUp_.notify_all();
    if (thread_.joinable() && !isCurrent()) {
        thread_.join();
    } else if (thread_.joinable()) {
        thread_.detach();
    }
}

void SerialExecutor::enqueue(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            // The job is destroyed unrun; for the future-returning `perform` this leaves a broken
            // promise, so `get()` throws instead of blocking.
            return;
        }
        jobs_.push_back(std::move(job));
    }
    wakeUp_.notify_one();
}

void SerialExecutor::runLoop() {
    // Linux refuses thread names longer than 15 bytes plus the terminator, so longer ones are cut.
    pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wakeUp_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) {
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs with the mutex released, so a job may itself hand in further jobs.
        job();
    }
}

}  // namespace vellowstrand
