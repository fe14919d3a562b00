/*
 * Queues each resume on a worker and brings its outcome back to the UI thread. A job holds its own
 * copies of the launcher, the spec and the stored terminal, so it touches no member of the
 * service. All jobs share one stop source, which the destructor triggers before it shuts the
 * worker down.
 */
#include "ui/ResumeService.hpp"

#include "platform/SerialExecutor.hpp"
#include "ui/Preferences.hpp"
#include "ui/ResultDelivery.hpp"
#include "ui/ResumeTerminal.hpp"

namespace vellowstrand {

ResumeService::ResumeService(QObject* parent)
    : ResumeService(Preferences::shared(), ResumeLauncher::Limits{}, parent) {}

ResumeService::ResumeService(Preferences& preferences, ResumeLauncher::Limits limits, QObject* parent)
    : QObject(parent),
      preferences_(preferences),
      launcher_(limits),
      worker_(std::make_unique<SerialExecutor>("resume")) {}

ResumeService::~ResumeService() {
    // Quitting must not wait for a slow login shell, nor open a window after the application.
    closing_.request_stop();
    worker_->shutdown();
}

void ResumeService::resume(ResumeSpec spec, Done done) {
    auto storedTerminal = ResumeTerminal::storedRawValue(preferences_);
    setPendingLaunches(pendingLaunches_ + 1);
    worker_->perform(
        [launcher = launcher_, stop = closing_.get_token(), spec = std::move(spec),
         storedTerminal = std::move(storedTerminal)] { launcher.resume(spec, storedTerminal, stop); },
        onResultReady<void>(this, [this, done = std::move(done)](Outcome<void> outcome) {
            // Lowered before the callback, so done no longer sees its own request as pending.
            setPendingLaunches(pendingLaunches_ - 1);
            if (done) {
                done(std::move(outcome));
            }
        }));
}

void ResumeService::setPendingLaunches(int count) {
    // Only crossing zero emits: 0 to 1 and 1 to 0 do, 1 to 2 does not.
    const bool wasLaunching = isLaunching();
    pendingLaunches_ = count;
    if (wasLaunching != isLaunching()) {
        emit isLaunchingChanged(isLaunching());
    }
}

}  // namespace vellowstrand
