#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <utility>

#include "ui/Scheduler.hpp"

namespace vellowstrand::testing {

// A scheduler in virtual time: jobs run only when the test advances the clock, in due order.
class VirtualScheduler : public Scheduler {
public:
    Handle schedule(Duration delay, std::function<void()> job) override {
        const Handle handle = ++lastHandle_;
        jobs_.emplace(std::make_pair(now_ + delay, handle), std::move(job));
        return handle;
    }

    void cancel(Handle handle) override {
        std::erase_if(jobs_, [handle](const auto& entry) { return entry.first.second == handle; });
    }

    // Moves the clock forward, running every job that falls due on the way.
    void advance(Duration step) {
        const Duration end = now_ + step;
        while (!jobs_.empty() && jobs_.begin()->first.first <= end) {
            auto entry = jobs_.extract(jobs_.begin());
            now_ = entry.key().first;
            entry.mapped()();
        }
        now_ = end;
    }

    Duration now() const { return now_; }
    size_t pendingJobs() const { return jobs_.size(); }

private:
    Duration now_{0};
    Handle lastHandle_ = 0;
    std::map<std::pair<Duration, Handle>, std::function<void()>> jobs_;
};

}  // namespace vellowstrand::testing
