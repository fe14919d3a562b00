#include "ingest/SettleScheduler.hpp"

#include <utility>

namespace vellowstrand {

SettleScheduler::SettleScheduler(Clock clock) : clock_(std::move(clock)) {}

void SettleScheduler::passStarted() { passRunning_ = true; }

bool SettleScheduler::passEnded(bool changedArchive, std::uint64_t logBytes) {
    passRunning_ = false;
    const auto now = clock_();
    const bool first = !firstPassEnded_;
    firstPassEnded_ = true;
    // An idle settle that came due during the pass is this one.
    const bool idleDue = idleSettleAt_ && *idleSettleAt_ <= now;
    const bool settleNow = first || logBytes >= logBound || idleDue;
    // Once a pass has changed the archive the views read it again, and the allocator keeps what
    // they free: an idle settle follows even the pass that settles now.
    if (changedArchive) {
        idleSettleAt_ = now + idleDelay;
    } else if (settleNow) {
        idleSettleAt_.reset();
    }
    return settleNow;
}

bool SettleScheduler::takeDueSettle() {
    if (passRunning_ || !idleSettleAt_ || *idleSettleAt_ > clock_()) {
        return false;
    }
    idleSettleAt_.reset();
    return true;
}

std::optional<SettleScheduler::Instant> SettleScheduler::nextDeadline() const {
    if (passRunning_) {
        return std::nullopt;
    }
    return idleSettleAt_;
}

}  // namespace vellowstrand
