#include "ingest/SettleScheduler.hpp"

#include <algorithm>
#include <utility>

namespace vellowstrand {

namespace {

bool isDue(const std::optional<SettleScheduler::Instant>& deadline, SettleScheduler::Instant now) {
    return deadline && *deadline <= now;
}

}  // namespace

SettleScheduler::SettleScheduler(Clock clock) : clock_(std::move(clock)) {}

void SettleScheduler::passStarted() { passRunning_ = true; }

bool SettleScheduler::passEnded(bool changedArchive, std::uint64_t logBytes) {
    passRunning_ = false;
    const auto now = clock_();
    const bool first = !firstPassEnded_;
    firstPassEnded_ = true;
    // An idle settle that came due during the pass is this one.
    const bool idleDue = isDue(idleSettleAt_, now);
    const bool settleNow = first || logBytes >= logBound || idleDue || isDue(retrySettleAt_, now);
    if (settleNow) {
        retrySettleAt_.reset();
    }
    // Once a pass has changed the archive the views read it again, and the allocator keeps what
    // they free: an idle settle follows even the pass that settles now.
    if (changedArchive) {
        idleSettleAt_ = now + idleDelay;
    } else if (settleNow) {
        idleSettleAt_.reset();
    }
    return settleNow;
}

// A retry that comes before the idle settle leaves that one waiting: the views have yet to read
// the changed archive.
bool SettleScheduler::takeDueSettle() {
    const auto now = clock_();
    if (passRunning_ || !(isDue(idleSettleAt_, now) || isDue(retrySettleAt_, now))) {
        return false;
    }
    if (isDue(idleSettleAt_, now)) {
        idleSettleAt_.reset();
    }
    retrySettleAt_.reset();
    return true;
}

void SettleScheduler::settleFailed() { retrySettleAt_ = clock_() + retryDelay; }

std::optional<SettleScheduler::Instant> SettleScheduler::nextDeadline() const {
    if (passRunning_ || !(idleSettleAt_ || retrySettleAt_)) {
        return std::nullopt;
    }
    if (idleSettleAt_ && retrySettleAt_) {
        return std::min(*idleSettleAt_, *retrySettleAt_);
    }
    return idleSettleAt_ ? idleSettleAt_ : retrySettleAt_;
}

}  // namespace vellowstrand
