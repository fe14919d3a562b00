#pragma once

#include <QObject>

#include "platform/Outcome.hpp"
#include "store/SessionPreview.hpp"

namespace vellowstrand {

// What the transcript header asks of resuming a session in a terminal. The application supplies
// it over its resume service. UI thread only.
class SessionResumer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SessionResumer() override;

    // Whether the session can be resumed at all: the header offers "Resume ↗" only then.
    virtual bool canResume(const SessionPreview& session) const = 0;
    // Starts launching the agent in a terminal and returns at once. `done` gets the outcome on the
    // UI thread; a failure carries a user-visible description.
    virtual void resume(const SessionPreview& session, Completion<void> done) = 0;
    // True while a launch runs, so that the button waits for it.
    virtual bool isLaunching() const = 0;

signals:
    void isLaunchingChanged(bool launching);
};

}  // namespace vellowstrand
