/*
 * Gives each scheduled job its own timer and keeps it in a map under an increasing handle until
 * the job fires or is cancelled.
 */
#include "ui/Scheduler.hpp"

#include <QTimer>

namespace vellowstrand {

TimerScheduler::TimerScheduler(QObject* parent) : QObject(parent) {}

Scheduler::Handle TimerScheduler::schedule(Duration delay, std::function<void()> job) {
    const Handle handle = ++lastHandle_;
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, [this, handle, timer, job = std::move(job)] {
        // Forgotten before the job runs, so the job may cancel its own handle harmlessly.
        timers_.erase(handle);
        // Deferred, since a direct delete would destroy this running lambda together with its job.
        timer->deleteLater();
        job();
    });
    timers_.emplace(handle, timer);
    // Rounded up, so 1.2 ms waits 2 ms.
    timer->start(std::chrono::ceil<std::chrono::milliseconds>(delay));
    return handle;
}

void TimerScheduler::cancel(Handle handle) {
    const auto found = timers_.find(handle);
    if (found == timers_.end()) {
        return;
    }
    found->second->stop();
    found->second->deleteLater();
    timers_.erase(found);
}

}  // namespace vellowstrand
