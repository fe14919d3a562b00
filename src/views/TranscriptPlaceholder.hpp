#pragma once

#include <optional>
#include <string>

#include "ui/LatestRequest.hpp"
#include "ui/Scheduler.hpp"
#include "views/SessionDetailPane.hpp"

class QLabel;
class QPlainTextEdit;

namespace vellowstrand {

class SessionService;

// A plain transcript: the session's title and its messages as text. It keeps the place of the
// full transcript view beside the list and in session windows; the newest load wins.
class TranscriptPlaceholder : public SessionDetailPane {
    Q_OBJECT
public:
    TranscriptPlaceholder(SessionService& sessionService, Scheduler& scheduler, QWidget* parent = nullptr);

    void load(const std::string& sessionID, const std::optional<std::string>& highlightedBlockID,
              std::chrono::nanoseconds delay) override;
    void clear() override;

    // The session shown, or none.
    const std::optional<std::string>& shownSessionID() const { return shownSessionID_; }

signals:
    void shownSessionChanged();

private:
    void fetch(LatestRequest::Ticket ticket, const std::string& sessionID);

    SessionService& sessionService_;
    Scheduler& scheduler_;
    LatestRequest latest_;
    std::optional<Scheduler::Handle> pending_;
    std::optional<std::string> shownSessionID_;
    QLabel* title_;
    QPlainTextEdit* transcript_;
};

}  // namespace vellowstrand
