#pragma once

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>

class QTimer;

namespace vellowstrand {

// Runs a job on the UI thread after a delay, unless it is cancelled first. Views and view models
// take one so that tests can run their waits in virtual time.
class Scheduler {
public:
    using Handle = std::uint64_t;
    using Duration = std::chrono::nanoseconds;

    virtual ~Scheduler() = default;
    // A zero delay still runs the job on a later turn, never inside this call.
    virtual Handle schedule(Duration delay, std::function<void()> job) = 0;
    // Cancelling a job that already ran, or was cancelled, does nothing.
    virtual void cancel(Handle handle) = 0;
};

// The scheduler of the running application: one single-shot timer per job.
class TimerScheduler : public QObject, public Scheduler {
public:
    explicit TimerScheduler(QObject* parent = nullptr);
    Handle schedule(Duration delay, std::function<void()> job) override;
    void cancel(Handle handle) override;

private:
    Handle lastHandle_ = 0;
    std::map<Handle, QTimer*> timers_;
};

}  // namespace vellowstrand
