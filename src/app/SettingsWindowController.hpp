#pragma once

#include <QObject>

#include <memory>

#include "support/SettingsViewModel.hpp"

class QWidget;

namespace vellowstrand {

class FeedbackService;
class Preferences;
class SettingsModel;
class SettingsView;

// Owns the settings window: made once, on first demand, and kept for the life of the process;
// closing it only hides it. It opens at 760 by 540, cannot be made smaller than 680 by 500, and is
// centred every time it is shown. UI thread only.
class SettingsWindowController : public QObject {
    Q_OBJECT
public:
    static constexpr int initialWidth = 760;
    static constexpr int initialHeight = 540;
    static constexpr const char* title = "Vellowstrand Settings";

    // `service` may be null (this build cannot send feedback); the arguments outlive the controller.
    SettingsWindowController(SettingsModel& model, Preferences& preferences, const FeedbackService* service,
                             SettingsViewModel::Addresses addresses, QObject* parent = nullptr);
    ~SettingsWindowController() override;

    // Centres the window on its screen and brings it forward.
    void show();

    QWidget& window() const { return *window_; }
    SettingsView& view() const { return *view_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void log(const char* event, const char* suffix = "") const;

    std::unique_ptr<QWidget> window_;
    SettingsView* view_;
};

}  // namespace vellowstrand
