#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "platform/BootClock.hpp"

namespace vellowstrand {

// Decides when indexing passes run: once at start, shortly after changes (debounced), and
// periodically. A plain state machine without threads or waits: its owner asks it when to
// wake next, calls takeDuePass when that time comes and reports the end of every pass.
// Not thread-safe; the owner serialises the calls.
class IndexingScheduler {
public:
    using Instant = BootClock::time_point;
    using Clock = std::function<Instant()>;

    static constexpr std::chrono::milliseconds debounceDelay{750};
    static constexpr std::chrono::seconds longestDelay{3};
    static constexpr std::chrono::seconds period{120};

    explicit IndexingScheduler(Clock clock = &BootClock::now);

    // The first call asks for a pass at once and starts the periodic loop, whose first pass
    // comes one period later; every later call does nothing. True when this call started.
    bool start();

    // Asks for a pass soon: one debounce delay from now, replacing the one already asked for,
    // but no later than the longest delay after the first change that no pass has handled yet.
    void requestRefresh();

    // Handles everything due by now, earliest first. True when a pass must start now; it then
    // counts as running until passEnded. A refresh or periodic wake that finds a pass running
    // is dropped, not queued.
    bool takeDuePass();

    void passEnded();

    // When takeDuePass next has something to do; none while nothing is scheduled.
    std::optional<Instant> nextDeadline() const;

    bool isPassRunning() const { return passRunning_; }
    bool isStarted() const { return started_; }

private:
    enum class Wake { firstPass, refresh, periodic };

    std::optional<Wake> earliestDueWake(Instant now) const;
    bool beginPass();

    Clock clock_;
    bool started_ = false;
    bool passRunning_ = false;
    bool periodicPassRunning_ = false;
    std::optional<Instant> firstPassAt_;
    std::optional<Instant> refreshAt_;
    std::optional<Instant> periodicAt_;
    std::optional<Instant> firstDirtyAt_;
};

}  // namespace vellowstrand
