#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ingest/SettleScheduler.hpp"

namespace vellowstrand {
namespace {

using namespace std::chrono_literals;
using Instant = SettleScheduler::Instant;
using std::chrono::seconds;

constexpr std::uint64_t megabyte = 1 << 20;

struct Pass {
    seconds from;
    seconds to;
    bool changedArchive;
    std::uint64_t logMegabytes;
};

// Runs the passes in virtual time the way the coordinator does (each pass's end asks whether to
// settle; between passes the deadline wakes it) and returns when the archive was settled. The
// first `failingSettles` settles leave the log, as they do while a reader holds an old snapshot.
std::vector<seconds> settleTimes(const std::vector<Pass>& passes, seconds horizon, int failingSettles = 0) {
    Instant now{};
    SettleScheduler settling([&] { return now; });
    std::vector<seconds> settled;
    const auto settle = [&] {
        settled.push_back(std::chrono::duration_cast<seconds>(now.time_since_epoch()));
        if (failingSettles > 0) {
            --failingSettles;
            settling.settleFailed();
        }
    };
    const auto settleIfDue = [&](Instant until) {
        while (const auto deadline = settling.nextDeadline()) {
            if (*deadline > until) {
                break;
            }
            now = std::max(now, *deadline);
            if (settling.takeDueSettle()) {
                settle();
            }
        }
    };
    for (const auto& pass : passes) {
        settleIfDue(Instant(pass.from));
        now = Instant(pass.from);
        settling.passStarted();
        EXPECT_FALSE(settling.takeDueSettle());
        EXPECT_FALSE(settling.nextDeadline().has_value());
        now = Instant(pass.to);
        if (settling.passEnded(pass.changedArchive, pass.logMegabytes * megabyte)) {
            settle();
        }
    }
    settleIfDue(Instant(horizon));
    return settled;
}

struct SettleCase {
    std::string name;
    std::vector<Pass> passes;
    std::vector<seconds> expectedSettles;
    int failingSettles = 0;

    friend void PrintTo(const SettleCase& scenario, std::ostream* stream) { *stream << scenario.name; }
};

class SettleSchedulerCases : public ::testing::TestWithParam<SettleCase> {};

TEST_P(SettleSchedulerCases, SettlesAtTheExpectedVirtualTimes) {
    const auto& scenario = GetParam();
    EXPECT_EQ(settleTimes(scenario.passes, 300s, scenario.failingSettles), scenario.expectedSettles);
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, SettleSchedulerCases,
    ::testing::Values(
        // A log that a killed process left is emptied though the first pass imported nothing.
        SettleCase{"FirstPassSettlesWhateverItImported", {{0s, 1s, false, 1}}, {1s}},
        // An agent at work: each small pass keeps the caches; half a minute after the last, idle.
        SettleCase{"SmallPassesWaitUntilIdle",
                   {{0s, 1s, false, 0}, {10s, 11s, true, 1}, {12s, 13s, true, 2}, {14s, 15s, true, 3}},
                   {1s, 45s}},
        // What the views free after the settle, reading the changed archive, goes once idle.
        SettleCase{"LogAtTheBoundSettlesAtThePassEndAndOnceIdle",
                   {{0s, 1s, false, 0}, {10s, 11s, true, 1}, {12s, 13s, true, 64}},
                   {1s, 13s, 43s}},
        SettleCase{"AFirstImportSettlesAtItsEndAndOnceIdle", {{0s, 20s, true, 400}}, {20s, 50s}},
        // Passes that found nothing new neither settle nor put the idle settle off.
        SettleCase{"UnchangedPassesKeepTheIdleDeadline",
                   {{0s, 1s, false, 0}, {10s, 11s, true, 1}, {20s, 21s, false, 1}, {30s, 31s, false, 1}},
                   {1s, 41s}},
        // The idle deadline passes while a pass runs: its end settles, once.
        SettleCase{"IdleDeadlineDuringAPassSettlesAtItsEnd",
                   {{0s, 1s, false, 0}, {10s, 11s, true, 1}, {40s, 45s, false, 1}},
                   {1s, 45s}},
        SettleCase{"NothingChangedNothingWaits", {{0s, 1s, false, 0}, {130s, 131s, false, 1}}, {1s}},
        // A reader holds its snapshot through three settles; the fourth empties the log.
        SettleCase{"ASettleThatLeftTheLogIsTriedAgainUntilOneEmptiesIt", {{0s, 1s, false, 1}}, {1s, 16s, 31s, 46s}, 3},
        // Passes that change the archive put off the idle settle, not the retry, nor it the idle one.
        SettleCase{"ARetryKeepsItsTimeAndTheIdleSettleItsOwn",
                   {{0s, 1s, false, 1}, {5s, 6s, true, 1}, {10s, 11s, true, 1}},
                   {1s, 16s, 41s},
                   1},
        // The retry comes due while a pass runs: its end settles.
        SettleCase{"ARetryDueDuringAPassSettlesAtItsEnd", {{0s, 1s, false, 1}, {10s, 20s, false, 1}}, {1s, 20s}, 1}),
    [](const auto& testInfo) { return testInfo.param.name; });

}  // namespace
}  // namespace vellowstrand
