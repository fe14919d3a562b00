/*
 * Runs work on a serial executor and checks that its outcome, a value or an exception, reaches the
 * callback on the test's own thread, and only while the guard object exists. Delivery needs that
 * thread's event loop, so each test processes events before it looks at the result.
 */
#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <memory>
#include <thread>

#include "platform/SerialExecutor.hpp"
#include "support/QtWait.hpp"
#include "ui/ResultDelivery.hpp"

namespace vellowstrand {
namespace {

using testing::processEventsUntil;

TEST(ResultDeliveryTest, AWorkersOutcomeArrivesOnTheUiThreadWhileTheGuardLives) {
    SerialExecutor worker("worker");
    QObject guard;
    std::optional<int> received;
    QThread* receivedOn = nullptr;
    // The callback runs on the thread that is waiting below, so it can write these locals without
    // a lock.
    worker.perform([] { return 42; }, onResultReady<int>(&guard, [&](Outcome<int> outcome) {
                       received = outcome.take();
                       receivedOn = QThread::currentThread();
                   }));
    ASSERT_TRUE(processEventsUntil([&] { return received.has_value(); }));
    EXPECT_EQ(*received, 42);
    EXPECT_EQ(receivedOn, QThread::currentThread());
}

TEST(ResultDeliveryTest, AnErrorTravelsAndAGoneGuardDropsTheOutcome) {
    SerialExecutor worker("worker");
    std::string error;
    auto guard = std::make_unique<QObject>();
    worker.perform([]() -> int { throw std::runtime_error("disk full"); },
                   onResultReady<int>(guard.get(), [&](Outcome<int> outcome) {
                       try {
                           // The exception thrown on the worker surfaces here, when the value is
                           // asked for, and can be caught by its base type with its message
                           // intact.
                           outcome.value();
                       } catch (const std::exception& failure) {
                           error = failure.what();
                       }
                   }));
    ASSERT_TRUE(processEventsUntil([&] { return !error.empty(); }));
    EXPECT_EQ(error, "disk full");

    // Atomic because the worker thread writes it and this thread reads it.
    std::atomic<bool> ran = false;
    bool delivered = false;
    worker.perform([&] { ran = true; }, onResultReady<void>(guard.get(), [&](Outcome<void>) { delivered = true; }));
    // No events have been processed since the work was queued, so nothing can have been delivered
    // yet, even if the worker has already finished.
    guard.reset();
    worker.shutdown();
    // Gives a delivery that is still queued its chance to run; without this, delivered would stay
    // false whatever the guard did.
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran);
    EXPECT_FALSE(delivered);
}

}  // namespace
}  // namespace vellowstrand
