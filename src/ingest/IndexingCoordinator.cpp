/*
 * A control thread sleeps in poll until the wake event or the timer fires, asks both schedulers
 * under mutex_ what is due, and posts that work to the pass executor. Code on other threads alters
 * the schedule under mutex_, releases it and signals wakeEvent_, so that the loop wakes and sets
 * the timer to the new deadline. The pass itself runs without the lock and takes it briefly to
 * report results.
 */
#include "ingest/IndexingCoordinator.hpp"

#include <poll.h>
#include <pthread.h>
#include <sys/timerfd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <system_error>

namespace vellowstrand {

IndexingCoordinator::IndexingCoordinator(std::shared_ptr<DatabaseWriter> writer,
                                         std::vector<std::unique_ptr<IndexingSource>> sources, StatusHandler onStatus,
                                         PassEndHandler onPassEnded)
    : writer_(std::move(writer)),
      sources_(std::move(sources)),
      onStatus_(std::move(onStatus)),
      onPassEnded_(std::move(onPassEnded)),
      // The boot-time clock keeps counting while the machine sleeps, like the scheduler's.
      timer_(timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC)) {
    if (!wakeEvent_.isOpen() || !timer_.isOpen()) {
        throw std::system_error(errno, std::generic_category(), "Unable to create the indexing timer");
    }
    // Started last, once both descriptors that the loop polls are known to be open.
    control_ = std::thread([this] { controlLoop(); });
}

IndexingCoordinator::~IndexingCoordinator() {
    // The order matters: the watchers' callbacks use the schedule and the wake event, so they go
    // first. The loop polls without a timeout, so the stop must be followed by a signal or the
    // join could hang. Joining before the shutdown means that no more work is posted to passes_.
    watchers_.clear();
    stop_.request_stop();
    wakeEvent_.signal();
    control_.join();
    passes_.shutdown();
}

void IndexingCoordinator::start() {
    {
        std::lock_guard lock(mutex_);
        if (started_) {
            return;
        }
        started_ = true;
    }
    // Watching begins before the first pass, so nothing written during it goes unnoticed.
    for (const auto& source : sources_) {
        if (const auto root = source->watchedRoot()) {
            watchers_.push_back(std::make_unique<DirectoryWatcher>(*root, [this] { scheduleRefresh(); }));
        }
    }
    {
        // mutex_ is not held while the watchers are made, because their callback takes it in
        // scheduleRefresh.
        std::lock_guard lock(mutex_);
        scheduler_.start();
    }
    wakeEvent_.signal();
}

void IndexingCoordinator::scheduleRefresh() {
    {
        std::lock_guard lock(mutex_);
        scheduler_.requestRefresh();
    }
    wakeEvent_.signal();
}

void IndexingCoordinator::controlLoop() {
    pthread_setname_np(pthread_self(), "indexing-ctl");
    pollfd descriptors[2] = {{wakeEvent_.descriptor(), POLLIN, 0}, {timer_.get(), POLLIN, 0}};
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stop_.stop_requested()) {
                return;
            }
            // A due pass goes before a due settle, which is not taken in that turn.
            if (scheduler_.takeDuePass()) {
                settling_.passStarted();
                passes_.post([this] { runPass(); });
            } else if (settling_.takeDueSettle()) {
                passes_.post([this] { settleArchive(); });
            }
            // Computed after due work was taken, so a wake already handled does not set the timer
            // again.
            armTimer(nextDeadline());
        }
        if (poll(descriptors, 2, -1) < 0 && errno != EINTR) {
            return;
        }
        // Drained before the schedule is read again: a signal that comes later stays pending and
        // ends the next poll at once.
        wakeEvent_.drain();
        drainCounter(timer_.get());
    }
}

std::optional<IndexingScheduler::Instant> IndexingCoordinator::nextDeadline() const {
    const auto pass = scheduler_.nextDeadline();
    const auto settle = settling_.nextDeadline();
    if (pass && settle) {
        return std::min(*pass, *settle);
    }
    return pass ? pass : settle;
}

void IndexingCoordinator::armTimer(const std::optional<IndexingScheduler::Instant>& deadline) {
    // Left at zero, the setting disarms the timer. With no interval set, it fires once per arming.
    itimerspec setting{};
    if (deadline) {
        const auto sinceBoot = deadline->time_since_epoch();
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceBoot);
        setting.it_value.tv_sec = seconds.count();
        // The remainder's count is used as nanoseconds, so Instant must have that resolution: 5.25
        // s since boot gives 5 and 250000000.
        setting.it_value.tv_nsec = (sinceBoot - seconds).count();
        if (setting.it_value.tv_sec == 0 && setting.it_value.tv_nsec == 0) {
            setting.it_value.tv_nsec = 1;  // zero would disarm the timer
        }
    }
    timerfd_settime(timer_.get(), TFD_TIMER_ABSTIME, &setting, nullptr);
}

void IndexingCoordinator::runPass() {
    assert(passes_.isCurrent());
    IndexingPass pass(*writer_, onStatus_, stop_.get_token());
    pass.run(sources_);
    const auto logBytes = writer_->logBytes();
    bool settleNow = false;
    {
        std::lock_guard lock(mutex_);
        settleNow = settling_.passEnded(pass.changedArchive(), logBytes);
    }
    if (settleNow) {
        settleArchive();
    }
    if (onPassEnded_) {
        onPassEnded_(pass.changedArchive());
    }
    {
        // Reported last, so the scheduler counts the pass as running through the settle and the
        // handler, and a wake falling due meanwhile starts no second pass.
        std::lock_guard lock(mutex_);
        scheduler_.passEnded();
    }
    wakeEvent_.signal();
}

// A settle that left the log (a reader held an older snapshot, a full disk) is tried again soon:
// a copy of the main file alone is a backup only once the log is emptied. A stopping application
// closes the writer, which copies the log back anyway.
void IndexingCoordinator::settleArchive() {
    if (stop_.stop_requested()) {
        return;
    }
    bool emptied = false;
    try {
        // A throw leaves emptied false and so leads to the same retry as a log that was not
        // emptied.
        emptied = writer_->settleAfterImport();
    } catch (...) {
    }
    if (!emptied) {
        {
            std::lock_guard lock(mutex_);
            settling_.settleFailed();
        }
        wakeEvent_.signal();
    }
}

}  // namespace vellowstrand
