#pragma once

#include <QWidget>

class QComboBox;

namespace vellowstrand {

class LayoutFrameCollector;
class Preferences;
class SettingsModel;
class SettingsRow;
class ToggleSwitch;

// The first settings page: the menu-bar switch, the global shortcut, the preferred terminal (only
// installed ones offered) and the privacy card. It keeps no state: refresh() shows the model and
// the preferences as they are now, and runs on every change of either.
class SettingsGeneralPage : public QWidget {
public:
    static constexpr int pickerWidth = 150;

    SettingsGeneralPage(SettingsModel& model, Preferences& preferences, LayoutFrameCollector& frames,
                        QWidget* parent = nullptr);

    void refresh();

private:
    void refreshShortcut();
    void refreshTerminal();

    SettingsModel& model_;
    Preferences& preferences_;
    ToggleSwitch* menuBar_;
    QComboBox* shortcut_;
    QComboBox* terminal_;
    SettingsRow* shortcutRow_;
    SettingsRow* terminalRow_;
};

}  // namespace vellowstrand
