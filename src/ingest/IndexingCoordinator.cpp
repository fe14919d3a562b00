#include "ingest/IndexingCoordinator.hpp"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace vellowstrand {

namespace {

void drain(int descriptor) {
    std::uint64_t count = 0;
    while (read(descriptor, &count, sizeof count) > 0) {
    }
}

}  // namespace

IndexingCoordinator::IndexingCoordinator(std::shared_ptr<DatabaseWriter> writer,
                                         std::vector<std::unique_ptr<IndexingSource>> sources, StatusHandler onStatus)
    : writer_(std::move(writer)), sources_(std::move(sources)), onStatus_(std::move(onStatus)) {
    wakeEvent_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // The boot-time clock keeps counting while the machine sleeps, like the scheduler's.
    timer_ = timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (wakeEvent_ < 0 || timer_ < 0) {
        const int error = errno;
        for (const int descriptor : {wakeEvent_, timer_}) {
            if (descriptor >= 0) {
                close(descriptor);
            }
        }
        throw std::system_error(error, std::generic_category(), "Unable to create the indexing timer");
    }
    control_ = std::thread([this] { controlLoop(); });
}

IndexingCoordinator::~IndexingCoordinator() {
    watchers_.clear();
    stop_.request_stop();
    wakeControl();
    control_.join();
    passes_.shutdown();
    close(wakeEvent_);
    close(timer_);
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
        std::lock_guard lock(mutex_);
        scheduler_.start();
    }
    wakeControl();
}

void IndexingCoordinator::scheduleRefresh() {
    {
        std::lock_guard lock(mutex_);
        scheduler_.requestRefresh();
    }
    wakeControl();
}

void IndexingCoordinator::controlLoop() {
    pthread_setname_np(pthread_self(), "indexing-ctl");
    pollfd descriptors[2] = {{wakeEvent_, POLLIN, 0}, {timer_, POLLIN, 0}};
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stop_.stop_requested()) {
                return;
            }
            if (scheduler_.takeDuePass()) {
                passes_.post([this] { runPass(); });
            }
            armTimer(scheduler_.nextDeadline());
        }
        if (poll(descriptors, 2, -1) < 0 && errno != EINTR) {
            return;
        }
        drain(wakeEvent_);
        drain(timer_);
    }
}

void IndexingCoordinator::armTimer(const std::optional<IndexingScheduler::Instant>& deadline) {
    itimerspec setting{};
    if (deadline) {
        const auto sinceBoot = deadline->time_since_epoch();
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceBoot);
        setting.it_value.tv_sec = seconds.count();
        setting.it_value.tv_nsec = (sinceBoot - seconds).count();
        if (setting.it_value.tv_sec == 0 && setting.it_value.tv_nsec == 0) {
            setting.it_value.tv_nsec = 1;  // zero would disarm the timer
        }
    }
    timerfd_settime(timer_, TFD_TIMER_ABSTIME, &setting, nullptr);
}

void IndexingCoordinator::runPass() {
    IndexingPass(*writer_, onStatus_, stop_.get_token()).run(sources_);
    {
        std::lock_guard lock(mutex_);
        scheduler_.passEnded();
    }
    wakeControl();
}

void IndexingCoordinator::wakeControl() {
    const std::uint64_t one = 1;
    if (write(wakeEvent_, &one, sizeof one) < 0) {
        // The counter is already pending a wake-up; nothing is lost.
    }
}

}  // namespace vellowstrand
