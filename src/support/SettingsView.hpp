#pragma once

#include <QPointer>
#include <QWidget>

#include <array>

#include "support/SettingsViewModel.hpp"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace vellowstrand {

class FeedbackFormView;
class FeedbackService;
class LayoutFrameCollector;
class Preferences;
class SettingsModel;
class SettingsPageButton;

// The whole content of the settings window: a fixed sidebar with the three pages and a scrolling
// column with the selected page. It opens the feedback form as a sheet when a support row asks
// or the application posts the request, and logs its measured layout whenever it changes. Made
// once with its window and kept, so its state survives closing the window. UI thread only.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumWidth = 680;
    static constexpr int minimumHeight = 500;
    static constexpr int sidebarWidth = 190;

    // `service` may be null (this build cannot send feedback) and must outlive the view.
    SettingsView(SettingsModel& model, Preferences& preferences, const FeedbackService* service,
                 SettingsViewModel::Addresses addresses, QWidget* parent = nullptr);
    ~SettingsView() override;

    SettingsViewModel& viewModel() { return viewModel_; }
    // The open feedback sheet, if any.
    FeedbackFormView* feedbackSheet() const { return sheet_; }
    QWidget* page() const { return page_; }
    QScrollArea* contentColumn() const { return content_; }

private:
    QWidget* buildSidebar();
    QWidget* buildContent();
    void showPage();
    void refreshPage();
    void showFeedbackSheet();
    void closeFeedbackSheet();

    SettingsModel& model_;
    Preferences& preferences_;
    const FeedbackService* service_;
    SettingsViewModel viewModel_;
    LayoutFrameCollector* frames_;
    std::array<SettingsPageButton*, 3> pageButtons_{};
    QScrollArea* content_ = nullptr;
    QLabel* eyebrow_ = nullptr;
    QLabel* title_ = nullptr;
    QVBoxLayout* pageHolder_ = nullptr;
    QWidget* page_ = nullptr;
    FeedbackFormView* sheet_ = nullptr;
};

}  // namespace vellowstrand
