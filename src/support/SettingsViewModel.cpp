#include "support/SettingsViewModel.hpp"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

#include "support/SettingsTexts.hpp"

namespace vellowstrand {

SettingsViewModel::SettingsViewModel(Addresses addresses, UrlOpener openURL, QObject* parent)
    : QObject(parent),
      addresses_(std::move(addresses)),
      openURL_(openURL ? std::move(openURL) : UrlOpener([](const QUrl& url) { QDesktopServices::openUrl(url); })) {}

void SettingsViewModel::setSelection(SettingsPage page) {
    selection_ = page;
    emit selectionChanged();
}

void SettingsViewModel::setFeedbackCategory(std::optional<FeedbackCategory> category) {
    feedbackCategory_ = category;
    emit feedbackCategoryChanged();
}

void SettingsViewModel::handleShowFeedbackForm(FeedbackCategory category) {
    setSelection(SettingsPage::support);
    setFeedbackCategory(category);
}

void SettingsViewModel::copyContactEmail() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(QString::fromStdString(addresses_.supportEmail));
    supportNotice_ = std::string(SettingsTexts::supportNotice);
    emit supportNoticeChanged();
}

void SettingsViewModel::openPrivacyPolicy() {
    if (addresses_.privacyPolicyURL) {
        openURL_(QUrl(QString::fromStdString(*addresses_.privacyPolicyURL)));
    }
}

}  // namespace vellowstrand
