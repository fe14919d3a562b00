#pragma once

#include <QWidget>

namespace vellowstrand {

class LayoutFrameCollector;
class SettingsViewModel;
class ToneLabel;

// The third settings page: the three report rows that open the feedback form, the privacy row,
// and the contact card with the support address, its copy button, the copy notice and the
// version. Parts that need an address the build does not name are left out or disabled.
class SettingsSupportPage : public QWidget {
public:
    SettingsSupportPage(SettingsViewModel& viewModel, LayoutFrameCollector& frames, QWidget* parent = nullptr);

private:
    QWidget* contactCard();
    void showNotice();

    SettingsViewModel& viewModel_;
    ToneLabel* notice_ = nullptr;
};

}  // namespace vellowstrand
