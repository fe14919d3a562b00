/*
 * Builds the main window, chooses its frame, saves later changes to it and opens session windows.
 * Construction creates and fills the window first, then places it, and only after that installs
 * the event filter and turns saving on. From there moves and resizes restart a timer whose end
 * writes the frame, and quitting writes a frame still waiting. The native window's first exposure
 * triggers one more fit. The newest session window is held by sessionWindow_; visible ones it
 * replaces move to a list until they are closed.
 */
#include "app/MainWindowController.hpp"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "app/AppModel.hpp"
#include "app/MainWindowContent.hpp"
#include "app/MainWindowGeometry.hpp"
#include "app/SearchWorkspace.hpp"
#include "app/SessionWindowController.hpp"
#include "views/SessionDetailModel.hpp"
#include "views/SessionResumer.hpp"
#include "views/SessionViewer.hpp"
#include "platform/AppLog.hpp"
#include "store/SessionService.hpp"
#include "ui/AppNotifications.hpp"
#include "ui/Preferences.hpp"
#include "ui/ResultDelivery.hpp"

namespace vellowstrand {

namespace G = MainWindowGeometry;

namespace {

// Keeps the order of the screens, so an index found in the result is also an index into
// layout.screens; migrate relies on this.
std::vector<QRectF> visibleFramesOf(const ScreenLayout& layout) {
    std::vector<QRectF> frames;
    for (const auto& screen : layout.screens) {
        frames.push_back(screen.visibleFrame);
    }
    return frames;
}

}  // namespace

// With no screens mainScreen stays empty, and callers then use the assumed frame or leave the
// frame unchanged.
ScreenLayout ScreenLayout::system() {
    ScreenLayout layout;
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (qsizetype index = 0; index < screens.size(); ++index) {
        layout.screens.push_back({QRectF(screens[index]->availableGeometry()), screens[index]->devicePixelRatio()});
        if (screens[index] == QGuiApplication::primaryScreen()) {
            layout.mainScreen = static_cast<size_t>(index);
        }
    }
    return layout;
}

MainWindowController::MainWindowController(AppModel& model, Environment environment)
    : model_(model), environment_(std::move(environment)) {
    createWindow();
    placeWindow();
}

MainWindowController::~MainWindowController() {
    // These windows were released from sessionWindow_, so nothing else deletes them while they are
    // open. A window already gone has turned its QPointer null, and deleting null does nothing.
    for (const QPointer<SessionWindowController>& window : earlierSessionWindows_) {
        delete window.data();
    }
}

void MainWindowController::createWindow() {
    const ScreenLayout layout = environment_.screens();
    std::string screens;
    for (size_t index = 0; index < layout.screens.size(); ++index) {
        screens += (index == 0 ? "" : " ") +
                   G::describeScreen(index, layout.screens[index].visibleFrame, layout.screens[index].scale);
    }
    const QRectF mainVisible =
        layout.mainScreen ? layout.screens[*layout.mainScreen].visibleFrame : G::assumedVisibleFrame;
    const QSizeF preferred = G::preferredWindowSize(mainVisible);
    const auto saved = environment_.preferences.text(QString::fromUtf8(frameKey));
    AppLog::windowLayout().notice("main_init diagnostic=v1 saved=" + (saved ? saved->toStdString() : "none") +
                                  " screens=" + screens + " calculated=" + G::describeSize(preferred));

    window_ = std::make_unique<QWidget>(nullptr, Qt::Window);
    window_->setObjectName(QString::fromUtf8(windowIdentifier));
    window_->setWindowTitle(QStringLiteral("Vellowstrand"));
    window_->setMinimumSize(G::minimumSize.toSize());
    // A first run fits its screen (never below the minimum), then is centred in place().
    window_->resize(G::firstRunSize(preferred, mainVisible).toSize());
    AppLog::windowLayout().notice("main_created frame=" + G::describeRect(window_->frameGeometry()) +
                                  " content=" + contentText());

    quitAction_ = new QAction(QStringLiteral("Quit"), window_.get());
    quitAction_->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    // Being the action's parent is not enough: the shortcut works only once the action has been
    // added to a widget.
    window_->addAction(quitAction_);
    connect(quitAction_, &QAction::triggered, qApp, &QApplication::quit);

    // Each action holds a QPointer, so a call that comes after the controller is gone does
    // nothing.
    MainWindowContent::Actions actions{
        [self = QPointer(this)](const std::string& id) {
            if (self) {
                self->openSessionWindow(id);
            }
        },
        [self = QPointer(this)](const std::string& id) {
            if (self) {
                self->resumeSession(id);
            }
        },
        [self = QPointer(this)] {
            if (self) {
                self->refreshAfterMutation();
            }
        },
    };
    content_ = new MainWindowContent(model_, environment_.dialogs, std::move(actions), window_.get());
    auto* windowLayout = new QVBoxLayout(window_.get());
    windowLayout->setContentsMargins(0, 0, 0, 0);
    windowLayout->addWidget(content_);
    AppLog::windowLayout().notice("main_content_attached frame=" + G::describeRect(window_->frameGeometry()) +
                                  " content=" + contentText());
}

void MainWindowController::placeWindow() {
    const ScreenLayout layout = environment_.screens();
    const auto saved = environment_.preferences.text(QString::fromUtf8(frameKey));
    // Text that does not parse counts as no saved frame at all, so the window is centred as on a
    // first run.
    const auto stored = saved ? G::parseFrameText(saved->toStdString()) : std::nullopt;
    const auto frame = stored ? std::optional(fitOnScreen(QRectF(*stored), layout)) : std::nullopt;
    if (frame) {
        // The stored frame is the content's geometry without decorations, as saveFrame writes it.
        // Using frameGeometry on one side only would shift the window by its title bar from one
        // start to the next.
        window_->setGeometry(*frame);
    }
    AppLog::windowLayout().notice(std::string("main_restored success=") + std::string(AppLog::flag(frame.has_value())) +
                                  " frame=" + G::describeRect(window_->frameGeometry()) + " content=" + contentText());
    if (frame) {
        // Only a restored frame is migrated. A first run can come out at 1280 by 800 too, for
        // example on a visible area of just that size, and is simply centred.
        migrate(layout);
    } else {
        const QRectF visible =
            layout.mainScreen ? layout.screens[*layout.mainScreen].visibleFrame : G::assumedVisibleFrame;
        window_->setGeometry(G::centred(window_->size(), visible).toRect());
    }

    // From here on every move and resize is saved, coalesced; quitting writes a pending save.
    saveTimer_ = new QTimer(this);
    saveTimer_->setSingleShot(true);
    saveTimer_->setInterval(frameSaveDelayMilliseconds);
    connect(saveTimer_, &QTimer::timeout, this, &MainWindowController::saveFrame);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &MainWindowController::flushFrame);
    window_->installEventFilter(this);
    savesFrame_ = true;

    // The window is the timer's context and is destroyed with the controller, so the lambda cannot
    // run later with a dangling this.
    QTimer::singleShot(0, window_.get(), [this] {
        AppLog::windowLayout().notice("main_next_runloop frame=" + G::describeRect(window_->frameGeometry()) +
                                      " content=" + contentText() + " screen=" + screenText());
    });
}

QRect MainWindowController::fitOnScreen(const QRectF& frame, const ScreenLayout& layout) const {
    // The monitor it was saved on may be gone, or the text may hold any size at all.
    return G::fitOnScreens(frame, visibleFramesOf(layout), layout.mainScreen, decorations()).toRect();
}

// What the window manager draws around the content; none before the window is on screen.
QMarginsF MainWindowController::decorations() const {
    // The native window does not exist until the widget is shown or its creation is forced, so the
    // fit during construction works without margins and fitShownFrame repeats it with them.
    const QWindow* handle = window_->windowHandle();
    return handle == nullptr ? QMarginsF() : QMarginsF(handle->frameMargins());
}

// Repeats the fit with the real decorations. With a title bar of 30 pixels on a screen starting at
// 0, content restored at y 0 moves down to y 30. The change passes through the event filter like
// the user's own moves, so it is saved too.
void MainWindowController::fitShownFrame() {
    const QRect fitted = fitOnScreen(QRectF(window_->geometry()), environment_.screens());
    if (fitted != window_->geometry()) {
        window_->setGeometry(fitted);
    }
}

void MainWindowController::migrate(const ScreenLayout& layout) {
    const QRectF frame(window_->geometry());
    if (!G::needsMigration(frame.size())) {
        return;
    }
    const std::vector<QRectF> visibleFrames = visibleFramesOf(layout);
    const auto best = G::bestScreen(frame, visibleFrames);
    // The screen holding most of the frame sets the new size, so a window on a second monitor is
    // measured against that monitor and not the main one.
    const std::optional<size_t> chosen = best ? best : layout.mainScreen;
    if (!chosen) {
        return;
    }
    const QRectF visible = layout.screens[*chosen].visibleFrame;
    const QSizeF target = G::preferredWindowSize(visible);
    AppLog::windowLayout().notice("main_migrate from=" + G::describeSize(frame.size()) +
                                  " target=" + G::describeSize(target) + " screen=" + G::describeRect(visible));
    window_->setGeometry(G::migrateFrame(frame, visible, target).toRect());
}

// Watches two objects: the window widget for as long as it lives, and its native window only until
// the first exposure. It observes without consuming, so the events still reach their targets.
bool MainWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_.get() && savesFrame_) {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
            // Starting a running timer begins its interval again, so a drag is written once, 200
            // milliseconds after its last move.
            saveTimer_->start();
        }
        if (event->type() == QEvent::Resize) {
            // X11 has no live-resize state to report.
            AppLog::windowLayout().notice("main_did_resize frame=" + G::describeRect(window_->frameGeometry()) +
                                          " content=" + contentText() + " live=false");
        }
        if (event->type() == QEvent::ScreenChangeInternal) {
            AppLog::windowLayout().notice("main_did_change_screen frame=" + G::describeRect(window_->frameGeometry()) +
                                          " screen=" + screenText());
        }
        // The native window exists from here on; its exposure comes later, once it is managed.
        if (event->type() == QEvent::Show && awaitsFirstExposure_) {
            // A second Show before the first exposure may come here again; Qt then moves the
            // installed filter instead of adding it twice, so one removal is enough.
            window_->windowHandle()->installEventFilter(this);
        }
    }
    // Qt also sends Expose when a window stops being exposed, so isExposed() has to confirm that
    // it is really on screen.
    if (awaitsFirstExposure_ && watched == window_->windowHandle() && event->type() == QEvent::Expose &&
        window_->windowHandle()->isExposed()) {
        // Cleared before the fit, because moving the window can bring further events into this
        // filter; the fit must run only once.
        awaitsFirstExposure_ = false;
        watched->removeEventFilter(this);
        fitShownFrame();
    }
    return QObject::eventFilter(watched, event);
}

void MainWindowController::saveFrame() {
    environment_.preferences.setText(QString::fromUtf8(frameKey),
                                     QString::fromStdString(G::frameText(window_->geometry())));
}

void MainWindowController::flushFrame() {
    // An active timer means a change not yet written. Stopping it first keeps the same frame from
    // being written a second time.
    if (saveTimer_ != nullptr && saveTimer_->isActive()) {
        saveTimer_->stop();
        saveFrame();
    }
}

std::string MainWindowController::screenText() const {
    const QScreen* screen = window_->screen();
    return screen == nullptr ? "none" : G::describeRect(screen->availableGeometry());
}

std::string MainWindowController::contentText() const { return G::describeRect(window_->geometry()); }

void MainWindowController::show() {
    if (!window_) {
        AppLog::searchPanel().error("show_main_window_failed reason=no_window");
        return;
    }
    AppLog::windowLayout().notice("main_show_before frame=" + G::describeRect(window_->frameGeometry()) +
                                  " content=" + contentText());
    // Only the minimized bit is cleared, so a maximized window comes back maximized.
    window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    window_->show();
    window_->raise();
    window_->activateWindow();
    QTimer::singleShot(0, window_.get(), [this] {
        emit AppNotifications::shared().focusMainSearch();
        AppLog::windowLayout().notice("main_show_after frame=" + G::describeRect(window_->frameGeometry()) +
                                      " content=" + contentText() + " screen=" + screenText());
    });
    AppLog::searchPanel().notice(std::string("show_main_window completed visible=") +
                                 std::string(AppLog::flag(window_->isVisible())) +
                                 " key=" + std::string(AppLog::flag(window_->isActiveWindow())));
}

void MainWindowController::openSessionWindow(const std::string& sessionID) {
    // Session windows draw on the workspace's provider, so a request made before the workspace
    // exists is dropped.
    SearchWorkspace* workspace = model_.searchWorkspace();
    if (workspace == nullptr) {
        return;
    }
    // An earlier session window stays open and usable: it goes away when the user closes it.
    if (sessionWindow_) {
        // Released, not reset: replacing the unique_ptr's content would delete a window the user
        // may still be reading. From here on the list below or deleteLater has to dispose of it.
        SessionWindowController* previous = sessionWindow_.release();
        if (previous->window().isVisible()) {
            // Closing it (which only hides it) lets it go.
            connect(previous->window().windowHandle(), &QWindow::visibleChanged, previous, [previous](bool visible) {
                // Deletion is deferred because this runs inside a signal from the controller's own
                // window.
                if (!visible) {
                    previous->deleteLater();
                }
            });
            // Windows closed since the last call have left null pointers; removing them here keeps
            // the list from growing with each session opened.
            std::erase_if(earlierSessionWindows_, [](const auto& window) { return window.isNull(); });
            earlierSessionWindows_.emplace_back(previous);
        } else {
            // A window already hidden will send no further hide signal to wait for, so it is let
            // go at once.
            previous->deleteLater();
        }
    }
    sessionWindow_ = std::make_unique<SessionWindowController>(sessionID, workspace->sessionProvider(),
                                                               model_.sessionResumer(), model_.scheduler());
    // The hook may be left empty, and calling an empty std::function throws.
    if (environment_.decorateWindow) {
        environment_.decorateWindow(sessionWindow_->window());
    }
    sessionWindow_->showCentred();
}

// Works in two asynchronous steps, loading the preview and then launching the resume command. If
// either cannot be done, the session's own window opens instead, so the request still has a
// visible result.
void MainWindowController::resumeSession(const std::string& sessionID) {
    SearchWorkspace* workspace = model_.searchWorkspace();
    if (workspace == nullptr) {
        return;
    }
    workspace->sessionService().loadPreview(
        sessionID, onResultReady<std::optional<SessionPreview>>(
                       this, [this, sessionID](Outcome<std::optional<SessionPreview>> outcome) {
                           // A failed or empty load, or no resume command: the session's own window.
                           if (!outcome.hasValue() || !outcome.value() ||
                               !model_.sessionResumer().canResume(*outcome.value())) {
                               openSessionWindow(sessionID);
                               return;
                           }
                           // The launch runs on the resume worker; only its failure is logged.
                           model_.sessionResumer().resume(
                               *outcome.value(), [controller = QPointer<MainWindowController>(this),
                                                  sessionID](Outcome<void> launched) {
                                   // The launch may finish after the controller is gone, so the
                                   // pointer is tested before anything else. A successful launch
                                   // needs nothing more here.
                                   if (!controller || launched.hasValue()) {
                                       return;
                                   }
                                   AppLog::resume().error("launch_failed source=search");
                                   controller->openSessionWindow(sessionID);
                               });
                       }));
}

void MainWindowController::refreshAfterMutation() {
    // Waiting for the next turn lets the caller that reported the mutation return before the model
    // refreshes. The model is both the timer's context and the guarded pointer, so its destruction
    // cancels the refresh.
    QTimer::singleShot(0, &model_, [model = QPointer<AppModel>(&model_)] {
        if (model) {
            model->refreshAfterChange();
        }
    });
}

}  // namespace vellowstrand
