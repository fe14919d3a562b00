#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "ingest/IndexingScheduler.hpp"

namespace vellowstrand {

// Decides when the archive is settled (DatabaseWriter::settleAfterImport): the log copied back
// and emptied, SQLite's caches and the allocator's free memory given back. Settling after every
// pass that wrote doubled what an agent at work cost: the next small pass, seconds later, filled
// the emptied caches again, and each copy back wrote the same hot pages once more. So the archive
// is settled after the first pass of a start (a log that a killed process left is emptied
// whatever the pass imported), after a pass that leaves the log at `logBound` or past it (a
// catch-up, or many small passes), and once `idleDelay` has gone by without a pass that changed
// the archive after one that did, settled or not. A settle that could not empty the log (a reader
// held an older snapshot through SQLite's busy wait, or the disk was full) is due again
// `retryDelay` later, until one does. A plain state machine like IndexingScheduler; not
// thread-safe.
class SettleScheduler {
public:
    // The pass scheduler's clock, which the coordinator's timer follows.
    using Instant = IndexingScheduler::Instant;
    using Clock = IndexingScheduler::Clock;

    static constexpr std::chrono::seconds idleDelay{30};
    static constexpr std::uint64_t logBound = std::uint64_t{64} << 20;
    // Each try waits up to the busy time-out (2 s) with the writer stopped: a reader that keeps
    // its snapshot for minutes costs the imports no more than that in every quarter minute.
    static constexpr std::chrono::seconds retryDelay{15};

    explicit SettleScheduler(Clock clock = &BootClock::now);

    // No settle is due while a pass runs: the pass's end decides.
    void passStarted();

    // A pass has ended, leaving a log of `logBytes`. True when the archive must be settled now,
    // which then counts as done.
    bool passEnded(bool changedArchive, std::uint64_t logBytes);

    // True when an idle settle is due now and no pass runs; it then counts as done.
    bool takeDueSettle();

    // The settle just done left the log as it was: another is due `retryDelay` from now.
    void settleFailed();

    // When takeDueSettle next has something to do; none while a pass runs or nothing waits.
    std::optional<Instant> nextDeadline() const;

private:
    Clock clock_;
    bool firstPassEnded_ = false;
    bool passRunning_ = false;
    std::optional<Instant> idleSettleAt_;
    std::optional<Instant> retrySettleAt_;
};

}  // namespace vellowstrand
