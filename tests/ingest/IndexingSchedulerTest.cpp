#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "ingest/IndexingScheduler.hpp"

namespace vellowstrand {
namespace {

using namespace std::chrono_literals;
using Instant = IndexingScheduler::Instant;
using std::chrono::milliseconds;

// Drives the scheduler in virtual time the way the coordinator's control thread does,
// with passes that take a fixed length.
class Simulation {
public:
    explicit Simulation(milliseconds passLength) : passLength_(passLength) {}

    void advanceTo(milliseconds target) {
        for (;;) {
            const auto next = nextEvent();
            if (!next || *next > Instant(target)) {
                break;
            }
            now_ = std::max(now_, *next);
            if (passEndsAt_ && *passEndsAt_ <= now_) {
                passEndsAt_.reset();
                scheduler.passEnded();
            }
            if (scheduler.takeDuePass()) {
                passStarts.push_back(std::chrono::duration_cast<milliseconds>(now_.time_since_epoch()));
                passEndsAt_ = now_ + passLength_;
            }
        }
        now_ = Instant(target);
    }

    IndexingScheduler scheduler{[this] { return now_; }};
    std::vector<milliseconds> passStarts;

private:
    std::optional<Instant> nextEvent() const {
        auto next = scheduler.nextDeadline();
        if (passEndsAt_ && (!next || *passEndsAt_ < *next)) {
            next = passEndsAt_;
        }
        return next;
    }

    milliseconds passLength_;
    Instant now_{};
    std::optional<Instant> passEndsAt_;
};

struct ScheduleCase {
    std::string name;
    milliseconds passLength;
    bool started;
    std::vector<milliseconds> changes;
    milliseconds horizon;
    std::vector<milliseconds> expectedPassStarts;

    friend void PrintTo(const ScheduleCase& scenario, std::ostream* stream) { *stream << scenario.name; }
};

std::vector<milliseconds> every(milliseconds first, milliseconds step, milliseconds last) {
    std::vector<milliseconds> times;
    for (auto at = first; at <= last; at += step) {
        times.push_back(at);
    }
    return times;
}

class IndexingSchedulerCases : public ::testing::TestWithParam<ScheduleCase> {};

TEST_P(IndexingSchedulerCases, PassesStartAtTheExpectedVirtualTimes) {
    const auto& scenario = GetParam();
    Simulation simulation(scenario.passLength);
    if (scenario.started) {
        EXPECT_TRUE(simulation.scheduler.start());
    }
    for (const auto change : scenario.changes) {
        simulation.advanceTo(change);
        simulation.scheduler.requestRefresh();
    }
    simulation.advanceTo(scenario.horizon);
    EXPECT_EQ(simulation.passStarts, scenario.expectedPassStarts);
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, IndexingSchedulerCases,
    ::testing::Values(
        // The periodic pass comes one period after the previous periodic pass ended.
        ScheduleCase{"StartThenEveryPeriodPlusPassLength", 10s, true, {}, 400s, {0s, 120s, 250s, 380s}},
        ScheduleCase{"LoneChangeRunsOnePassAfterTheDebounce", 1s, false, {5s}, 200s, {5750ms}},
        // Changes every half second: each window closes 3 s after its first change, and the
        // next window begins with the first change after that pass started.
        ScheduleCase{"EndlessChangesAreCappedAtThreeSeconds", 100ms, false, every(1s, 500ms, 9s), 60s,
                     {4s, 7s, 9750ms}},
        // Refreshes that wake during the long first pass are dropped; the change after it is
        // more than 3 s past the first unhandled change, so its pass starts at once.
        ScheduleCase{"RefreshDuringPassIsDroppedNotQueued", 10s, true, {1s, 5s, 11s}, 100s, {0s, 11s}},
        ScheduleCase{"PeriodicWakeDuringPassIsSkipped", 5s, true, {118s}, 250s, {0s, 118750ms, 240s}}),
    [](const auto& testInfo) { return testInfo.param.name; });

TEST(IndexingSchedulerTest, StartsOnlyOnce) {
    Simulation simulation(1s);
    EXPECT_FALSE(simulation.scheduler.nextDeadline().has_value());
    EXPECT_TRUE(simulation.scheduler.start());
    simulation.advanceTo(60s);
    EXPECT_FALSE(simulation.scheduler.start());
    simulation.advanceTo(200s);
    EXPECT_EQ(simulation.passStarts, (std::vector<milliseconds>{0s, 120s}));
}

}  // namespace
}  // namespace vellowstrand
