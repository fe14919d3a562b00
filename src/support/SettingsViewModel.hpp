#pragma once

#include <QObject>
#include <QString>

#include <optional>
#include <string>

#include "support/SettingsLayoutLog.hpp"
#include "support/SettingsPage.hpp"
#include "ui/FeedbackCategory.hpp"

namespace vellowstrand {

// The settings window's own state, which outlives every rebuild of its pages and lives as long
// as the window: the page shown, the feedback form asked for, the support notice and the layout
// log. Setters notify on every assignment. UI thread only.
class SettingsViewModel : public QObject {
    Q_OBJECT
public:
    // Where the settings send the user's addresses: the contact address and the privacy page.
    struct Addresses {
        // Empty when the build names no support address.
        std::string supportEmail;
        // None when the build names no web site.
        std::optional<std::string> privacyPolicyURL;
    };
    explicit SettingsViewModel(Addresses addresses, QObject* parent = nullptr);

    SettingsPage selection() const { return selection_; }
    void setSelection(SettingsPage page);

    // While it holds a category, the feedback form for it is shown.
    std::optional<FeedbackCategory> feedbackCategory() const { return feedbackCategory_; }
    void setFeedbackCategory(std::optional<FeedbackCategory> category);

    // None until the contact address is first copied; never cleared afterwards.
    const std::optional<std::string>& supportNotice() const { return supportNotice_; }

    const Addresses& addresses() const { return addresses_; }

    // A request from elsewhere in the application: the support page, with the form for `category`.
    void handleShowFeedbackForm(FeedbackCategory category);
    // Puts the support address on the clipboard as plain text and says so under it.
    void copyContactEmail();
    // Opens the privacy page in the browser through the URL opener; does nothing when the build
    // names none.
    void openPrivacyPolicy();

    SettingsLayoutLog& layoutLog() { return layoutLog_; }

signals:
    void selectionChanged();
    void feedbackCategoryChanged();
    void supportNoticeChanged();

private:
    // Set in the constructor, then constant.
    const Addresses addresses_;
    // View state, UI thread only.
    SettingsPage selection_ = SettingsPage::general;
    std::optional<FeedbackCategory> feedbackCategory_;
    std::optional<std::string> supportNotice_;
    SettingsLayoutLog layoutLog_;
};

}  // namespace vellowstrand
