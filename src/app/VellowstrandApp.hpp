#pragma once

#include <QObject>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

#include "app/AppCommands.hpp"
#include "app/AppModel.hpp"

class QTimer;
class QWidget;

namespace vellowstrand {

class AboutDialog;
class MenuBarExtra;
class Preferences;

// The application: builds the model, the commands and their menus, the about panel and the tray
// icon, and answers a later launch by bringing the main window forward. Made once on the UI thread
// after the QApplication; lives until the event loop ends.
class VellowstrandApp : public QObject, private AppCommands::Target {
    Q_OBJECT
public:
    struct Options {
        AppModel::Options model{};
        // The user's preferences; empty for the application's shared ones.
        Preferences* preferences = nullptr;
        // Whether the desktop shows tray icons; asked at construction and then, until it says yes,
        // every `trayCheckInterval`: at login the panel often starts after the application.
        std::function<bool()> systemTrayAvailable{};
        std::chrono::milliseconds trayCheckInterval{2000};
        // Opens an address in the user's browser; empty for the desktop's default.
        std::function<void(const QUrl&)> openUrl{};
    };

    explicit VellowstrandApp(Options options, QObject* parent = nullptr);
    ~VellowstrandApp() override;

    // The program: a QApplication, the hand-over to a running instance or else the application
    // and its event loop. Returns the process's exit status.
    static int run(int argc, char** argv);

    // A later launch asked for the application: brings the main window forward (restored when
    // minimised, shown again when closed) and moves the focus into its search field. Creates no
    // window: false when there is none yet.
    static bool reopenMainWindow();

    AppModel& model() { return *model_; }
    AppCommands& commands() { return *commands_; }
    // None while the desktop has no tray.
    MenuBarExtra* menuBarExtra() const { return menuBarExtra_.get(); }
    // None until "About Vellowstrand" is first chosen.
    AboutDialog* aboutDialog() const { return aboutDialog_.get(); }
    // None until the model first shows it.
    QWidget* mainWindow() const;

private:
    // Gives a window the application's menus, once.
    void addMenuBar(QWidget& window);
    // Builds the tray icon once the desktop has a tray; true when it is built.
    bool addTrayIconWhenAvailable();

    void showAboutPanel() override;
    void showSettings() override;
    void showFeedback(FeedbackCategory category) override;
    void openPrivacyPolicy() override;
    void quit() override;

    // Set in the constructor, then constant.
    Preferences& preferences_;
    const std::function<void(const QUrl&)> openUrl_;
    const std::function<bool()> trayAvailable_;
    // Destroyed in reverse: the windows and the tray before the model they show, and the
    // commands, which their menus hold, last.
    std::unique_ptr<AppCommands> commands_;
    std::unique_ptr<AppModel> model_;
    std::unique_ptr<MenuBarExtra> menuBarExtra_;
    std::unique_ptr<AboutDialog> aboutDialog_;
    // Asks for a tray until there is one.
    QTimer* trayCheck_ = nullptr;
};

}  // namespace vellowstrand
