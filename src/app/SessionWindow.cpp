/*
 * Wraps one session's transcript in a top-level window. The constructor already starts the load,
 * so the owner only has to show the window; Qt deletes the transcript with it, as its child.
 */
#include "app/SessionWindow.hpp"

#include <QVBoxLayout>

#include "views/TranscriptPlaceholder.hpp"

namespace vellowstrand {

SessionWindow::SessionWindow(const std::string& sessionID, SessionService& sessionService, Scheduler& scheduler)
    : QWidget(nullptr, Qt::Window), sessionID_(sessionID), transcript_(new TranscriptPlaceholder(sessionService, scheduler, this)) {
    setObjectName(QStringLiteral("Vellowstrand.SessionWindow"));
    setWindowTitle(QStringLiteral("Vellowstrand"));
    resize(900, 700);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(transcript_);
    transcript_->load(sessionID, std::nullopt, std::chrono::nanoseconds::zero());
}

}  // namespace vellowstrand
