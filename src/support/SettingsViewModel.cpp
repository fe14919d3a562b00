/*
 * Keeps the settings window's state and announces every assignment by signal, with the field
 * stored before the signal goes out, so a listener can read the new value back through the getter.
 */
#include "support/SettingsViewModel.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QUrl>

#include "support/SettingsTexts.hpp"
#include "views/UrlOpener.hpp"

namespace vellowstrand {

SettingsViewModel::SettingsViewModel(Addresses addresses, QObject* parent)
    : QObject(parent), addresses_(std::move(addresses)) {}

void SettingsViewModel::setSelection(SettingsPage page) {
    selection_ = page;
    emit selectionChanged();
}

void SettingsViewModel::setFeedbackCategory(std::optional<FeedbackCategory> category) {
    feedbackCategory_ = category;
    emit feedbackCategoryChanged();
}

// The page changes before the category, so a listener that reacts to the category finds the
// support page already selected.
void SettingsViewModel::handleShowFeedbackForm(FeedbackCategory category) {
    setSelection(SettingsPage::support);
    setFeedbackCategory(category);
}

void SettingsViewModel::copyContactEmail() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(QString::fromStdString(addresses_.supportEmail));
    supportNotice_ = std::string(SettingsTexts::supportNotice);
    // Emitted on every copy, including repeats that leave the notice text as it was.
    emit supportNoticeChanged();
}

void SettingsViewModel::openPrivacyPolicy() {
    if (addresses_.privacyPolicyURL) {
        UrlOpener::current().open(QUrl(QString::fromStdString(*addresses_.privacyPolicyURL)));
    }
}

}  // namespace vellowstrand
