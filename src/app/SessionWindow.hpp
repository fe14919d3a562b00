#pragma once

#include <QWidget>

#include <string>

namespace vellowstrand {

class Scheduler;
class SessionService;
class TranscriptPlaceholder;

// A window of its own for one session's transcript. Closing hides it; its owner decides when it
// goes away.
class SessionWindow : public QWidget {
    Q_OBJECT
public:
    SessionWindow(const std::string& sessionID, SessionService& sessionService, Scheduler& scheduler);

    const std::string& sessionID() const { return sessionID_; }
    TranscriptPlaceholder* transcript() const { return transcript_; }

private:
    std::string sessionID_;
    TranscriptPlaceholder* transcript_;
};

}  // namespace vellowstrand
