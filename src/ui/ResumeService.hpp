#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <stop_token>

#include "platform/Outcome.hpp"
#include "ui/ResumeLauncher.hpp"
#include "ui/ResumeCommand.hpp"

namespace vellowstrand {

class Preferences;
class SerialExecutor;

// Resumes sessions in a terminal window for the views. The UI thread never waits: the lookup,
// the probe and the launch run on a worker of this service, one resume after the other, and the
// outcome comes back on the UI thread. UI thread only.
class ResumeService : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(Outcome<void>)>;

    // With the application's preferences and the usual limits.
    explicit ResumeService(QObject* parent = nullptr);
    ResumeService(Preferences& preferences, ResumeLauncher::Limits limits, QObject* parent = nullptr);
    // Stops a running resume, which then starts no terminal, and waits for it to end; queued ones
    // are dropped.
    ~ResumeService() override;

    // Launches the resume command in the terminal stored in the preferences now (read here, on the UI
    // thread). `done` gets the outcome on the UI thread, a ResumeError or std::system_error on
    // failure, unless this service is gone by then.
    void resume(ResumeSpec spec, Done done);

    // True from a call of resume() until its outcome is delivered, so a button can wait.
    bool isLaunching() const { return pendingLaunches_ > 0; }

signals:
    void isLaunchingChanged(bool launching);

private:
    void setPendingLaunches(int count);

    // Set in the constructor, then constant.
    Preferences& preferences_;
    const ResumeLauncher launcher_;
    // Requested once, by the destructor; its tokens are read by the worker's jobs.
    std::stop_source closing_;
    // UI thread only.
    int pendingLaunches_ = 0;
    // Last, so that it stops first.
    std::unique_ptr<SerialExecutor> worker_;
};

}  // namespace vellowstrand
