/*
 * Builds a parentless window around a session viewer and centres it again on each show. The
 * unique_ptr owns the window, and the viewer, as its child, is deleted with it.
 */
#include "app/SessionWindowController.hpp"

#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include "views/SessionDetailModel.hpp"
#include "views/SessionViewer.hpp"

namespace vellowstrand {

SessionWindowController::SessionWindowController(const std::string& sessionID, SessionProvider& sessions,
                                                 SessionResumer& resumer, Scheduler& scheduler, QObject* parent)
    : QObject(parent), window_(std::make_unique<QWidget>(nullptr, Qt::Window)) {
    window_->setWindowTitle(QStringLiteral("Vellowstrand Session"));
    window_->resize(initialWidth, initialHeight);
    window_->setMinimumSize(minimumWidth, minimumHeight);
    // The factory copies sessionID but holds sessions and scheduler by reference, so both must
    // outlive any call of it.
    viewer_ = new SessionViewer(
        [sessionID, &sessions, &scheduler] { return SessionViewer::makeModel(sessionID, sessions, scheduler); }, resumer,
        window_.get());
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(viewer_);
}

SessionWindowController::~SessionWindowController() = default;

void SessionWindowController::showCentred() {
    if (const QScreen* screen = window_->screen()) {
        // Only the corner is moved: a 900 by 720 frame in a 1920 by 1080 area at the origin goes
        // to 510,180.
        QRect frame = window_->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window_->move(frame.topLeft());
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

}  // namespace vellowstrand
