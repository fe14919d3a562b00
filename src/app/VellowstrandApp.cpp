#include "app/VellowstrandApp.hpp"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QLayout>
#include <QMenuBar>
#include <QSystemTrayIcon>
#include <QTimer>

#include <curl/curl.h>
#include <xcb/xcb.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/AboutDialog.hpp"
#include "app/ExitGuard.hpp"
#include "app/MenuBarExtra.hpp"
#include "app/PlatformStartGuard.hpp"
#include "app/SettingsWindowController.hpp"
#include "app/SingleInstance.hpp"
#include "app/MainWindowController.hpp"
#include "app/TerminationSignals.hpp"
#include "platform/AppInfo.hpp"
#include "support/FeedbackService.hpp"
#include "ui/Artwork.hpp"
#include "ui/AppNotifications.hpp"
#include "ui/Preferences.hpp"

namespace vellowstrand {

namespace {

// The variable's value; none when it is unset or empty.
std::optional<std::string_view> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::optional<std::string_view>(value) : std::nullopt;
}

bool hasDisplay() {
    return environmentValue("QT_QPA_PLATFORM") || environmentValue("DISPLAY") || environmentValue("WAYLAND_DISPLAY");
}

// The X display Qt is about to open: DISPLAY when Qt will take the X server (no other platform
// chosen, no Wayland display). Qt aborts with a core dump when it cannot open it.
std::optional<std::string> x11DisplayToOpen() {
    const auto platform = environmentValue("QT_QPA_PLATFORM");
    const auto display = environmentValue("DISPLAY");
    const bool x11 = !platform || platform->starts_with("xcb");
    if (!x11 || !display || environmentValue("WAYLAND_DISPLAY")) {
        return std::nullopt;
    }
    return std::string(*display);
}

bool displayOpens(const std::string& display) {
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    const bool opened = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return opened;
}

// The line for a display that Qt could not open, however it failed: it names every display the
// environment named, for Qt may have tried each.
std::string displayFailureLine() {
    std::string named;
    for (const char* variable : {"WAYLAND_DISPLAY", "DISPLAY"}) {
        if (const auto value = environmentValue(variable)) {
            named += (named.empty() ? "\"" : " or \"") + std::string(*value) + "\" named by " + variable;
        }
    }
    if (named.empty()) {
        named = "of the platform \"" + std::string(environmentValue("QT_QPA_PLATFORM").value_or("")) +
                "\" named by QT_QPA_PLATFORM";
    }
    return "vellowstrand: cannot open the display " + named +
           " (Qt could not connect to it); set QT_QPA_PLATFORM=offscreen to run without one";
}

void openInBrowser(const QUrl& address) { QDesktopServices::openUrl(address); }

// Tells the user at a terminal why nothing new opened; a desktop launcher shows none of it.
void reportHandOver(const std::string& reply) {
    if (reply == SingleInstance::windowShownReply) {
        std::printf("Vellowstrand is already running; its window was brought forward.\n");
    } else {
        std::printf("Vellowstrand is already running.\n");
    }
}

}  // namespace

VellowstrandApp::VellowstrandApp(Options options, QObject* parent)
    : QObject(parent),
      preferences_(options.preferences != nullptr ? *options.preferences : Preferences::shared()),
      openUrl_(options.openUrl ? std::move(options.openUrl) : &openInBrowser),
      trayAvailable_(options.systemTrayAvailable ? std::move(options.systemTrayAvailable)
                                                 : &QSystemTrayIcon::isSystemTrayAvailable),
      commands_(std::make_unique<AppCommands>(static_cast<Target&>(*this), FeedbackConfiguration::built().privacyPolicyURL().has_value())) {
    options.model.decorateWindow = [this](QWidget& window) { addMenuBar(window); };
    model_ = std::make_unique<AppModel>(std::move(options.model));
    // Without a tray the application runs as it does with the preference off: every command
    // stays in the main window's menus, until a tray appears.
    if (!addTrayIconWhenAvailable()) {
        trayCheck_ = new QTimer(this);
        trayCheck_->setInterval(options.trayCheckInterval);
        connect(trayCheck_, &QTimer::timeout, this, [this] {
            if (addTrayIconWhenAvailable()) {
                trayCheck_->stop();
            }
        });
        trayCheck_->start();
    }
}

bool VellowstrandApp::addTrayIconWhenAvailable() {
    if (!menuBarExtra_ && trayAvailable_()) {
        menuBarExtra_ = std::make_unique<MenuBarExtra>(*model_, *commands_, preferences_);
    }
    return menuBarExtra_ != nullptr;
}

VellowstrandApp::~VellowstrandApp() = default;

int VellowstrandApp::run(int argc, char** argv) {
    // A launcher may hand down an ignored SIGCHLD; then no child's exit status could be read.
    std::signal(SIGCHLD, SIG_DFL);
    if (!hasDisplay()) {
        std::fprintf(stderr,
                     "vellowstrand: no display found (DISPLAY and WAYLAND_DISPLAY are unset); "
                     "set QT_QPA_PLATFORM=offscreen to run without one\n");
        return 1;
    }
    if (const auto display = x11DisplayToOpen(); display && !displayOpens(*display)) {
        std::fprintf(stderr,
                     "vellowstrand: cannot open the display \"%s\" named by DISPLAY (no X server answers "
                     "there); set QT_QPA_PLATFORM=offscreen to run without one\n",
                     display->c_str());
        return 1;
    }
    // Before any thread starts: the feedback request's HTTPS library sets itself up once.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // The check above cannot foresee every failure: the server may go between it and Qt's own
    // connection, and a Wayland display is left to Qt.
    std::optional<PlatformStartGuard> platformStart(std::in_place, displayFailureLine());
    QApplication application(argc, argv);
    platformStart.reset();
    QApplication::setApplicationName(QStringLiteral("Vellowstrand"));
    QApplication::setOrganizationName(QStringLiteral("Vellowstrand"));
    QApplication::setDesktopFileName(QStringLiteral("vellowstrand"));
    QApplication::setWindowIcon(Artwork::applicationIcon());
    // Closing a window hides it; the application goes on until Quit.
    QApplication::setQuitOnLastWindowClosed(false);

    SingleInstance instance(SingleInstance::defaultSocketPath(), [] {
        return reopenMainWindow() ? SingleInstance::windowShownReply : SingleInstance::noWindowReply;
    });
    try {
        if (instance.claim() == SingleInstance::Claim::handedOver) {
            reportHandOver(instance.reply());
            return 0;
        }
    } catch (const std::exception& error) {
        // Better than no application: a second launch then finds the archive in use and says so.
        std::fprintf(stderr, "vellowstrand: %s; a second launch will start a second instance\n", error.what());
    }

    TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &TerminationSignals::received, &application, &QApplication::quit);
    int status = 0;
    {
        // From here until the threads are stopped, an exit() from Qt (a lost display) ends the
        // process at once instead of tearing the libraries down under the threads.
        const ExitGuard exitGuard;
        VellowstrandApp vellowstrand(Options{});
        status = QApplication::exec();
        // The model stops the indexing, the services and the writer here, before Qt goes away.
    }
    return status;
}

bool VellowstrandApp::reopenMainWindow() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() != QLatin1String(MainWindowController::windowIdentifier)) {
            continue;
        }
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->show();
        window->raise();
        window->activateWindow();
        emit AppNotifications::shared().focusMainSearch();
        return true;
    }
    return false;
}

QWidget* VellowstrandApp::mainWindow() const {
    return model_->mainWindow() != nullptr ? model_->mainWindow()->window() : nullptr;
}

void VellowstrandApp::showAboutPanel() {
    if (!aboutDialog_) {
        aboutDialog_ = std::make_unique<AboutDialog>(QApplication::windowIcon(),
                                                     aboutVersionText(AppInfo::version(), AppInfo::build()));
        commands_->addShortcuts(*aboutDialog_);
    }
    aboutDialog_->present();
}

void VellowstrandApp::addMenuBar(QWidget& window) {
    if (window.layout() == nullptr || window.layout()->menuBar() != nullptr) {
        return;
    }
    // One action per shortcut: a window's own Quit beside the menu's would make Ctrl+Q ambiguous.
    for (QAction* own : window.actions()) {
        for (QAction* command : {commands_->settings(), commands_->quit()}) {
            if (!own->shortcut().isEmpty() && own->shortcut() == command->shortcut()) {
                window.removeAction(own);
            }
        }
    }
    window.layout()->setMenuBar(commands_->createMenuBar(&window));
    // The menu bar's height comes on top of the content's minimum, never out of it: else the
    // bottom of the content lies under the window's edge at the window's minimum size.
    window.setMinimumSize(window.minimumSize().expandedTo(window.layout()->totalMinimumSize()));
}

void VellowstrandApp::showSettings() { model_->showSettings(); }

void VellowstrandApp::showFeedback(FeedbackCategory category) { model_->showFeedback(category); }

void VellowstrandApp::openPrivacyPolicy() {
    if (const auto address = FeedbackConfiguration::built().privacyPolicyURL()) {
        openUrl_(QUrl(QString::fromStdString(*address)));
    }
}

void VellowstrandApp::quit() { QCoreApplication::quit(); }

}  // namespace vellowstrand
