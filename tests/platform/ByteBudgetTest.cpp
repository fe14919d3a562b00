#include <gtest/gtest.h>

#include <future>
#include <stop_token>
#include <thread>

#include "platform/ByteBudget.hpp"
#include "support/TestSupport.hpp"

namespace vellowstrand {
namespace {

using testing::eventually;

// Takes a share on a thread of its own; the future is ready once the share is granted.
std::future<ByteBudget::Share> takeLater(ByteBudget& budget, std::uint64_t bytes, std::stop_token stop = {}) {
    return std::async(std::launch::async, [&budget, bytes, stop] { return budget.take(bytes, stop); });
}

TEST(ByteBudgetTest, SharesWaitUntilTheyFitAndComeInTheOrderAsked) {
    ByteBudget budget(10);
    auto first = budget.take(6);
    auto tooLarge = takeLater(budget, 5);
    ASSERT_TRUE(eventually([&] { return budget.waitingCount() == 1; }));
    // Fits beside the first, but the one asked before it waits: it waits too.
    auto small = takeLater(budget, 1);
    ASSERT_TRUE(eventually([&] { return budget.waitingCount() == 2; }));
    EXPECT_EQ(budget.heldBytes(), 6u);

    first = {};
    const auto five = tooLarge.get();
    const auto one = small.get();
    EXPECT_EQ(budget.heldBytes(), 6u);
    EXPECT_EQ(five.bytes() + one.bytes(), 6u);
}

TEST(ByteBudgetTest, AShareLargerThanTheLimitGoesAlone) {
    ByteBudget budget(10);
    auto small = budget.take(3);
    auto huge = takeLater(budget, 25);
    ASSERT_TRUE(eventually([&] { return budget.waitingCount() == 1; }));
    small = {};
    EXPECT_EQ(huge.get().bytes(), 25u);
    EXPECT_EQ(budget.heldBytes(), 0u);
    // Alone, it does not wait at all.
    EXPECT_EQ(budget.take(25).bytes(), 25u);
}

TEST(ByteBudgetTest, AStopEndsTheWaitWithAnEmptyShareAndLetsTheNextThrough) {
    ByteBudget budget(10);
    auto held = budget.take(8);
    std::stop_source stop;
    auto stopped = takeLater(budget, 5, stop.get_token());
    ASSERT_TRUE(eventually([&] { return budget.waitingCount() == 1; }));
    auto next = takeLater(budget, 2);
    ASSERT_TRUE(eventually([&] { return budget.waitingCount() == 2; }));

    stop.request_stop();
    EXPECT_EQ(stopped.get().bytes(), 0u);
    EXPECT_EQ(next.get().bytes(), 2u);
    EXPECT_EQ(budget.heldBytes(), 8u);
}

}  // namespace
}  // namespace vellowstrand
