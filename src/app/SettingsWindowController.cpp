/*
 * Builds the settings window around its view and logs its geometry at creation, on each show and
 * on later resizes. The controller watches the window through an event filter, which spares a
 * QWidget subclass. The view is made without a parent; adding it to the layout gives it to the
 * window, which deletes it.
 */
#include "app/SettingsWindowController.hpp"

#include <QResizeEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <string>

#include "platform/AppLog.hpp"
#include "support/SettingsView.hpp"

namespace vellowstrand {

namespace {

// Gives "x,y WxH", such as "580,270 760x540". Four ints of at most 11 characters and three
// separators fit the buffer.
std::string describeRect(const QRect& rect) {
    char text[96];
    std::snprintf(text, sizeof(text), "%d,%d %dx%d", rect.x(), rect.y(), rect.width(), rect.height());
    return text;
}

}  // namespace

SettingsWindowController::SettingsWindowController(SettingsModel& model, Preferences& preferences,
                                                   const FeedbackService* service,
                                                   SettingsViewModel::Addresses addresses, QObject* parent)
    : QObject(parent), window_(std::make_unique<QWidget>()) {
    window_->setObjectName(QStringLiteral("Vellowstrand.SettingsWindow"));
    window_->setWindowTitle(QString::fromUtf8(title));
    // Once one of these hints is given, Qt adds no defaults, so each wanted button is named.
    window_->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                            Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new SettingsView(model, preferences, service, std::move(addresses));
    layout->addWidget(view_);
    window_->setMinimumSize(SettingsView::minimumWidth, SettingsView::minimumHeight);
    window_->resize(initialWidth, initialHeight);
    window_->installEventFilter(this);
    log("settings_init");
}

SettingsWindowController::~SettingsWindowController() = default;

void SettingsWindowController::show() {
    QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        QRect frame = window_->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window_->move(frame.topLeft());
    }
    // Logged before the window is shown, so a first show records the requested position, not one
    // the window manager chose.
    log("settings_show");
    // Unlike show(), this also brings a minimized or maximized window back to its normal size.
    window_->showNormal();
    window_->raise();
    window_->activateWindow();
}

bool SettingsWindowController::eventFilter(QObject* watched, QEvent* event) {
    // X11 tells no live resize apart from a finished one. The first show delivers the creation
    // size, which is no resize.
    if (watched == window_.get() && event->type() == QEvent::Resize &&
        static_cast<QResizeEvent*>(event)->oldSize().isValid()) {
        log("settings_did_resize", " live=false");
    }
    // The base class returns false, so the window still handles the resize itself.
    return QObject::eventFilter(watched, event);
}

void SettingsWindowController::log(const char* event, const char* suffix) const {
    AppLog::windowLayout().notice(std::string(event) + " frame=" + describeRect(window_->frameGeometry()) +
                                  " content=" + describeRect(window_->geometry()) + suffix);
}

}  // namespace vellowstrand
