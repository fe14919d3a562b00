#include "ingest/ImportLanes.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <queue>
#include <string_view>
#include <thread>

namespace vellowstrand {

namespace {

// The imports not yet taken, a queue per lane; a lane with none running is ready, and the ready
// lane whose next import comes first in the discovery goes first.
class PendingImports {
public:
    explicit PendingImports(const std::vector<SessionImport>& imports) {
        for (std::size_t index = 0; index < imports.size(); ++index) {
            lanes_[imports[index].lane].push_back(index);
        }
        for (auto& [lane, queue] : lanes_) {
            ready_.push({queue.front(), &queue});
        }
        remaining_ = imports.size();
    }

    // The next import to run, or nothing once every import is taken or stop is requested.
    std::optional<std::size_t> take(const std::stop_token& stop) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stop.stop_requested() || !ready_.empty() || remaining_ == 0; });
        if (stop.stop_requested() || ready_.empty()) {
            return std::nullopt;
        }
        const auto [index, lane] = ready_.top();
        ready_.pop();
        lane->pop_front();
        running_.emplace(index, lane);
        return index;
    }

    void finish(std::size_t index, std::exception_ptr error) {
        {
            std::lock_guard lock(mutex_);
            const auto lane = running_.extract(index).mapped();
            if (!lane->empty()) {
                ready_.push({lane->front(), lane});
            }
            --remaining_;
            if (error) {
                failures_.push_back({index, std::move(error)});
            }
        }
        changed_.notify_all();
    }

    // Wakes the threads waiting for a lane, once stop is requested. Taking the lock first means no
    // thread is between its look at the stop and its wait.
    void wake() {
        { std::lock_guard lock(mutex_); }
        changed_.notify_all();
    }

    std::vector<ImportLanes::Failure> failures() && {
        std::ranges::sort(failures_, {}, &ImportLanes::Failure::index);
        return std::move(failures_);
    }

private:
    using Lane = std::deque<std::size_t>;
    using Head = std::pair<std::size_t, Lane*>;

    std::mutex mutex_;
    std::condition_variable changed_;
    // Guarded by mutex_.
    std::map<std::string_view, Lane> lanes_;
    std::priority_queue<Head, std::vector<Head>, std::greater<>> ready_;
    std::map<std::size_t, Lane*> running_;
    std::size_t remaining_ = 0;
    std::vector<ImportLanes::Failure> failures_;
};

}  // namespace

std::vector<ImportLanes::Failure> ImportLanes::run(const std::vector<SessionImport>& imports, std::stop_token stop,
                                                   std::size_t threadCount) {
    PendingImports pending(imports);
    const auto work = [&] {
        while (const auto index = pending.take(stop)) {
            std::exception_ptr error;
            try {
                imports[*index].run();
            } catch (...) {
                error = std::current_exception();
            }
            pending.finish(*index, std::move(error));
        }
    };
    {
        const std::stop_callback wakeOnStop(stop, [&] { pending.wake(); });
        std::vector<std::jthread> helpers;
        for (std::size_t helper = 1; helper < std::min(threadCount, imports.size()); ++helper) {
            helpers.emplace_back(work);
        }
        work();
    }
    return std::move(pending).failures();
}

}  // namespace vellowstrand
