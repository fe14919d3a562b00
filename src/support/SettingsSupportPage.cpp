/*
 * Builds its rows from the table in SettingsTexts and passes clicks to the view model: a row with
 * a category asks for that feedback form, the one without opens the privacy policy. The contact
 * card is built once from the addresses, and later only its copy notice changes, when the view
 * model signals it. contactCard() must run before the first showNotice(), because it creates the
 * label that showNotice() fills.
 */
#include "support/SettingsSupportPage.hpp"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/AppInfo.hpp"
#include "support/LinkButton.hpp"
#include "support/SettingsCard.hpp"
#include "support/SettingsRow.hpp"
#include "support/SettingsTexts.hpp"
#include "support/SettingsViewModel.hpp"
#include "support/ToneLabel.hpp"

namespace vellowstrand {

namespace {

// Narrower than the row's control box of 160, so the buttons end on the same right edge with 10 to
// spare on the left.
constexpr int buttonBoxWidth = 150;

}  // namespace

SettingsSupportPage::SettingsSupportPage(SettingsViewModel& viewModel, LayoutFrameCollector& frames, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const SettingsTexts::SupportRow& row : SettingsTexts::supportRows) {
        auto* button = new QPushButton(qText(row.button));
        button->setObjectName(qText(row.row.key));
        // Keeps Enter from pressing whichever button has the focus as a dialog's automatic
        // default.
        button->setAutoDefault(false);
        if (row.category) {
            // Copied so that the click handler, which outlives the loop, holds the value itself.
            const FeedbackCategory category = *row.category;
            connect(button, &QPushButton::clicked, this,
                    [this, category] { viewModel_.setFeedbackCategory(category); });
        } else {
            // Without a policy address the row stays visible and its button is greyed out. The
            // address is looked at once, when the page is built.
            button->setEnabled(viewModel_.addresses().privacyPolicyURL.has_value());
            connect(button, &QPushButton::clicked, this, [this] { viewModel_.openPrivacyPolicy(); });
        }
        layout->addWidget(new SettingsRow(qText(row.row.key), qText(row.row.title), qText(row.row.detail),
                                          trailingBox(button, buttonBoxWidth), frames));
    }
    layout->addSpacing(26);
    layout->addWidget(contactCard());
    connect(&viewModel_, &SettingsViewModel::supportNoticeChanged, this, &SettingsSupportPage::showNotice);
    // Shows a notice that is already set when the page opens, and otherwise hides the empty label.
    // The label has the card as its parent by now; showing a label without a parent would open it
    // as a window.
    showNotice();
}

QWidget* SettingsSupportPage::contactCard() {
    auto* card = new SettingsCard(8);
    const std::string& address = viewModel_.addresses().supportEmail;
    // With no address the heading, address, copy button and notice are all left out, notice_ stays
    // null, and the card holds just the version line.
    if (!address.empty()) {
        card->lines()->addWidget(new ToneLabel(qText(SettingsTexts::contactHeading),
                                               TextStyles::eyebrow(9, QFont::Bold, 0.8), ToneLabel::Tone::secondary));
        auto* addressRow = new QHBoxLayout;
        addressRow->setContentsMargins(0, 0, 0, 0);
        addressRow->setSpacing(12);
        auto* shown = new ToneLabel(QString::fromStdString(address), TextStyles::captionMonospaced(),
                                    ToneLabel::Tone::primary);
        shown->setObjectName(QStringLiteral("supportEmail"));
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        addressRow->addWidget(shown, 0, Qt::AlignVCenter);
        auto* copy = new LinkButton(qText(SettingsTexts::copyButton), TextStyles::caption(QFont::DemiBold));
        copy->setObjectName(QStringLiteral("copyContactEmail"));
        connect(copy, &QPushButton::clicked, this, [this] { viewModel_.copyContactEmail(); });
        addressRow->addWidget(copy, 0, Qt::AlignVCenter);
        // Takes the rest of the line, so the copy button stays 12 from the address instead of
        // drifting to the right edge.
        addressRow->addStretch(1);
        card->lines()->addLayout(addressRow);
        notice_ = new ToneLabel(QString(), TextStyles::caption(), ToneLabel::Tone::accent);
        notice_->setObjectName(QStringLiteral("supportNotice"));
        card->lines()->addWidget(notice_);
    }
    auto* version = new ToneLabel(
        QString::fromStdString(SettingsTexts::contactVersionLine(AppInfo::version(), AppInfo::build())),
        TextStyles::caption(), ToneLabel::Tone::secondary);
    version->setObjectName(QStringLiteral("contactVersion"));
    card->lines()->addWidget(version);
    return card;
}

void SettingsSupportPage::showNotice() {
    if (!notice_) {
        return;
    }
    const auto& notice = viewModel_.supportNotice();
    notice_->setText(notice ? QString::fromStdString(*notice) : QString());
    // A hidden label takes no room in the card, not even the spacing of 8, so the version line
    // moves up when there is no notice.
    notice_->setVisible(notice.has_value());
}

}  // namespace vellowstrand
