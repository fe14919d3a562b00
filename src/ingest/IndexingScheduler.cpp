/*
 * Holds one optional instant for each kind of wake and turns those that are due into at most one
 * pass at a time. takeDuePass clears an instant as it handles it, and passRunning_ turns further
 * wakes away until passEnded. Time is read from the clock given at construction.
 */
#include "ingest/IndexingScheduler.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace vellowstrand {

IndexingScheduler::IndexingScheduler(Clock clock) : clock_(std::move(clock)) {}

bool IndexingScheduler::start() {
    if (started_) {
        return false;
    }
    started_ = true;
    const auto now = clock_();
    firstPassAt_ = now;
    periodicAt_ = now + period;
    return true;
}

void IndexingScheduler::requestRefresh() {
    const auto now = clock_();
    if (!firstDirtyAt_) {
        firstDirtyAt_ = now;
    }
    // With the first change at 0 s, a request at 2.6 s has 0.4 s left, so the refresh is due at 3
    // s, not 3.35 s. Past 3 s the remainder is negative and is raised to zero, making the refresh
    // due now.
    const auto left = longestDelay - (now - *firstDirtyAt_);
    const auto delay = std::min<Instant::duration>(debounceDelay, std::max<Instant::duration>(left, {}));
    refreshAt_ = now + delay;
}

bool IndexingScheduler::takeDuePass() {
    const auto now = clock_();
    bool startsPass = false;
    while (const auto wake = earliestDueWake(now)) {
        switch (*wake) {
            case Wake::firstPass:
                firstPassAt_.reset();
                // beginPass stands first so that it is called even when an earlier wake has set
                // startsPass, whose true value is then kept.
                startsPass = beginPass() || startsPass;
                break;
            case Wake::refresh:
                refreshAt_.reset();
                startsPass = beginPass() || startsPass;
                break;
            case Wake::periodic:
                periodicAt_.reset();
                if (beginPass()) {
                    // The next period begins when this pass is over.
                    periodicPassRunning_ = true;
                    startsPass = true;
                } else {
                    periodicAt_ = now + period;
                }
                break;
        }
    }
    return startsPass;
}

void IndexingScheduler::passEnded() {
    passRunning_ = false;
    if (periodicPassRunning_) {
        periodicPassRunning_ = false;
        // A periodic pass begun at 120 s that ends at 160 s is followed by one at 280 s; the end
        // of another pass leaves periodicAt_ alone.
        periodicAt_ = clock_() + period;
    }
}

std::optional<IndexingScheduler::Instant> IndexingScheduler::nextDeadline() const {
    std::optional<Instant> earliest;
    for (const auto& at : {firstPassAt_, refreshAt_, periodicAt_}) {
        if (at && (!earliest || *at < *earliest)) {
            earliest = at;
        }
    }
    return earliest;
}

std::optional<IndexingScheduler::Wake> IndexingScheduler::earliestDueWake(Instant now) const {
    const std::array<std::pair<Wake, std::optional<Instant>>, 3> wakes = {
        std::pair{Wake::firstPass, firstPassAt_}, std::pair{Wake::refresh, refreshAt_},
        std::pair{Wake::periodic, periodicAt_}};
    std::optional<Wake> due;
    std::optional<Instant> dueAt;
    for (const auto& [wake, at] : wakes) {
        // The strict comparison gives a tie to the wake listed first, so a refresh wins over a
        // periodic wake due at the same instant.
        if (at && *at <= now && (!dueAt || *at < *dueAt)) {
            due = wake;
            dueAt = at;
        }
    }
    return due;
}

bool IndexingScheduler::beginPass() {
    if (passRunning_) {
        return false;
    }
    passRunning_ = true;
    // Cleared only when a pass begins: a refresh dropped during a running pass keeps its first
    // change time, which still limits the delay of the next request.
    firstDirtyAt_.reset();
    return true;
}

}  // namespace vellowstrand
