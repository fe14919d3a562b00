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
      closing_(std::make_shared<std::atomic<bool>>(false)),
      worker_(std::make_unique<SerialExecutor>("resume")) {}

ResumeService::~ResumeService() {
    // A terminal opened after the application began to close would surprise the user.
    closing_->store(true);
    worker_->shutdown();
}

void ResumeService::resume(ResumeSpec spec, Done done) {
    auto storedTerminal = ResumeTerminal::storedRawValue(preferences_);
    setPendingLaunches(pendingLaunches_ + 1);
    worker_->perform(
        [launcher = launcher_, closing = closing_, spec = std::move(spec), storedTerminal = std::move(storedTerminal)] {
            if (!closing->load()) {
                launcher.resume(spec, storedTerminal);
            }
        },
        onResultReady<void>(this, [this, done = std::move(done)](Outcome<void> outcome) {
            setPendingLaunches(pendingLaunches_ - 1);
            if (done) {
                done(std::move(outcome));
            }
        }));
}

void ResumeService::setPendingLaunches(int count) {
    const bool wasLaunching = isLaunching();
    pendingLaunches_ = count;
    if (wasLaunching != isLaunching()) {
        emit isLaunchingChanged(isLaunching());
    }
}

}  // namespace vellowstrand
