/*
 * Creates five shared actions, connects each to one call on Target and places them in menus and
 * windows. The menu and shortcut methods add the same action pointers, so a change to an action's
 * state shows wherever it was added. Close Window is the exception and is made anew for each
 * window. The connections hold the target by reference, so it must outlive the use of the actions.
 */
#include "app/AppCommands.hpp"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace vellowstrand {

AppCommands::AppCommands(Target& target, bool hasPrivacyPolicy, QObject* parent)
    : QObject(parent),
      about_(makeAction("About Vellowstrand", nullptr)),
      // Written out: the platform's "Preferences" key is not Ctrl+, on Linux.
      settings_(makeAction("Settings\u2026", "Ctrl+,")),
      quit_(makeAction("Quit", "Ctrl+Q")),
      sendFeedback_(makeAction("Send Feedback\u2026", nullptr)),
      privacyPolicy_(makeAction("Vellowstrand Privacy Policy", nullptr)) {
    // On macOS, Qt uses these roles to move the actions into the application menu; on other
    // platforms they stay where they are added.
    about_->setMenuRole(QAction::AboutRole);
    settings_->setMenuRole(QAction::PreferencesRole);
    quit_->setMenuRole(QAction::QuitRole);
    privacyPolicy_->setEnabled(hasPrivacyPolicy);
    connect(about_, &QAction::triggered, this, [&target] { target.showAboutPanel(); });
    connect(settings_, &QAction::triggered, this, [&target] { target.showSettings(); });
    connect(quit_, &QAction::triggered, this, [&target] { target.quit(); });
    connect(sendFeedback_, &QAction::triggered, this, [&target] { target.showFeedback(FeedbackCategory::feedback); });
    connect(privacyPolicy_, &QAction::triggered, this, [&target] { target.openPrivacyPolicy(); });
}

// The action is a child of this object, so no menu has to own it. The initialiser list can call
// this because the QObject base is built first.
QAction* AppCommands::makeAction(const char* text, const char* shortcut) {
    auto* action = new QAction(QString::fromUtf8(text), this);
    if (shortcut != nullptr) {
        action->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
    }
    return action;
}

// The window owns the action, which therefore goes away with it. Shortcuts apply to the active
// window by default, so Ctrl+W closes that one only.
QAction* AppCommands::createCloseAction(QWidget& window) {
    auto* close = new QAction(QStringLiteral("Close Window"), &window);
    close->setShortcut(QKeySequence(QStringLiteral("Ctrl+W")));
    connect(close, &QAction::triggered, &window, &QWidget::close);
    return close;
}

// `window` must not be null, since it is dereferenced for the close action.
QMenuBar* AppCommands::createMenuBar(QWidget* window) const {
    auto* menuBar = new QMenuBar(window);
    QMenu* application = menuBar->addMenu(QString::fromUtf8(applicationMenuTitle));
    application->addAction(about_);
    application->addSeparator();
    application->addAction(settings_);
    application->addSeparator();
    application->addAction(createCloseAction(*window));
    application->addAction(quit_);
    QMenu* help = menuBar->addMenu(QString::fromUtf8(helpMenuTitle));
    help->addAction(sendFeedback_);
    help->addAction(privacyPolicy_);
    return menuBar;
}

// Adding an action to a widget makes its shortcut work there without a menu. The widget does not
// take ownership of the shared actions.
void AppCommands::addShortcuts(QWidget& window) const {
    window.addAction(settings_);
    window.addAction(createCloseAction(window));
    window.addAction(quit_);
}

// Without a parent, the caller has to delete the menu.
QMenu* AppCommands::createTrayMenu(QWidget* parent) const {
    auto* menu = new QMenu(parent);
    menu->addAction(sendFeedback_);
    menu->addAction(settings_);
    menu->addSeparator();
    menu->addAction(quit_);
    return menu;
}

}  // namespace vellowstrand
