#pragma once

#include <QObject>

#include "ui/FeedbackCategory.hpp"

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace vellowstrand {

// The application's commands as actions, made once and shared by every menu that offers them: the
// menu bars of the main, settings and session windows, the about panel's shortcuts, and the tray
// icon's menu. One action serves all of them, so a shortcut means the same in every window. Each
// window also gets its own "Close Window" (Ctrl+W), which closes that window. UI thread only.
class AppCommands : public QObject {
    Q_OBJECT
public:
    // What the commands do; the application implements it.
    class Target {
    public:
        virtual ~Target() = default;
        virtual void showAboutPanel() = 0;
        virtual void showSettings() = 0;
        virtual void showFeedback(FeedbackCategory category) = 0;
        virtual void openPrivacyPolicy() = 0;
        virtual void quit() = 0;
    };

    static constexpr const char* applicationMenuTitle = "Vellowstrand";
    static constexpr const char* helpMenuTitle = "Help";

    // Without a privacy-policy address (none configured with the build) its command is disabled.
    AppCommands(Target& target, bool hasPrivacyPolicy, QObject* parent = nullptr);

    QAction* about() const { return about_; }
    QAction* settings() const { return settings_; }
    QAction* quit() const { return quit_; }
    QAction* sendFeedback() const { return sendFeedback_; }
    QAction* privacyPolicy() const { return privacyPolicy_; }

    // A menu bar for `window`, owned by it: "Vellowstrand" (About Vellowstrand, Settings…, Close
    // Window, Quit) and "Help" (Send Feedback…, Vellowstrand Privacy Policy). Put it in the
    // window's layout.
    QMenuBar* createMenuBar(QWidget* window) const;
    // The shortcuts of Settings…, Close Window and Quit for a window without a menu bar (a panel).
    void addShortcuts(QWidget& window) const;
    // The tray icon's menu: Send Feedback…, Settings…, Quit, as the panel's action rows.
    QMenu* createTrayMenu(QWidget* parent = nullptr) const;

private:
    QAction* makeAction(const char* text, const char* shortcut);
    static QAction* createCloseAction(QWidget& window);

    QAction* about_;
    QAction* settings_;
    QAction* quit_;
    QAction* sendFeedback_;
    QAction* privacyPolicy_;
};

}  // namespace vellowstrand
