#pragma once

#include <QObject>

#include <memory>

#include "app/MenuBarState.hpp"

class QMenu;
class QSystemTrayIcon;

namespace vellowstrand {

class AppCommands;
class AppModel;
class MenuBarView;
class Preferences;

// The tray icon with its panel and its menu. The icon is in the tray while the preference
// "showMenuBarExtra" is on, and follows it live; its tool tip says when a source needs attention.
// A click opens the panel under the icon; hosts that only ever open the menu still reach the
// panel's commands there. Its picture is tinted like the palette's text, also after the palette
// changes. Build it only where the desktop has a tray. UI thread only.
class MenuBarExtra : public QObject {
    Q_OBJECT
public:
    MenuBarExtra(AppModel& model, AppCommands& commands, Preferences& preferences, QObject* parent = nullptr);
    ~MenuBarExtra() override;

    // What the model shows now, as the panel and the icon's label read it.
    static MenuBarState stateOf(const AppModel& model);

    QSystemTrayIcon& trayIcon() const { return *trayIcon_; }
    MenuBarView& panel() const { return *panel_; }

    // Opens the panel under the icon, or closes it when it is open.
    void togglePanel();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showState();

    // Set in the constructor, then constant.
    AppModel& model_;
    AppCommands& commands_;
    // UI thread only.
    std::unique_ptr<MenuBarView> panel_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> trayIcon_;
};

}  // namespace vellowstrand
