/*
 * Builds the rows once and fills them through refresh(), which pulls the current values from the
 * preferences and the model. A user's choice travels the other way: the switch writes to the
 * preferences, while a picker sends the stored value of the chosen item to the model. The controls
 * and rows must exist before refresh() runs, since it uses them without checking.
 */
#include "support/SettingsGeneralPage.hpp"

#include <QComboBox>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "support/LayoutFrameCollector.hpp"
#include "support/SettingsCard.hpp"
#include "support/SettingsModel.hpp"
#include "support/SettingsRow.hpp"
#include "support/SettingsTexts.hpp"
#include "support/ToggleSwitch.hpp"
#include "support/ToneLabel.hpp"
#include "ui/Preferences.hpp"

namespace vellowstrand {

namespace {

// The fixed size policy keeps the picker at the width its options need, instead of letting a
// layout stretch it. trailingBox() later caps that width at pickerWidth.
QComboBox* picker(const QString& accessibleName) {
    auto* combo = new QComboBox;
    combo->setObjectName(accessibleName);
    combo->setAccessibleName(accessibleName);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    combo->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return combo;
}

// Shows `choices` as the options, replacing them only when they differ, and `current` as the
// choice; a current value not among the options leaves none selected.
void showChoices(QComboBox& combo, const std::vector<SettingsChoice>& choices, const std::string& current) {
    // Clearing, adding and selecting items would announce index changes while the list is half
    // filled. The blocker holds until the function returns.
    const QSignalBlocker quiet(&combo);
    // The counts are compared first, and the loop stops once `same` is false. With 3 items shown
    // and 4 choices the loop body does not run, so neither list is read past its end.
    bool same = combo.count() == static_cast<int>(choices.size());
    for (int index = 0; same && index < combo.count(); ++index) {
        same = combo.itemData(index).toString().toStdString() == choices[index].rawValue &&
               combo.itemText(index).toStdString() == choices[index].displayName;
    }
    if (!same) {
        combo.clear();
        for (const SettingsChoice& choice : choices) {
            combo.addItem(QString::fromStdString(choice.displayName), QString::fromStdString(choice.rawValue));
        }
    }
    // findData() gives -1 for a value that is not there, and setCurrentIndex(-1) clears the
    // selection. This has to follow the refill, because clear() drops the index.
    combo.setCurrentIndex(combo.findData(QString::fromStdString(current)));
}

QWidget* privacyCard() {
    auto* card = new SettingsCard(6);
    card->lines()->addWidget(new ToneLabel(qText(SettingsTexts::privacyCardTitle),
                                           TextStyles::subheadline(QFont::DemiBold), ToneLabel::Tone::primary));
    auto* text = new ToneLabel(qText(SettingsTexts::privacyCardText), TextStyles::caption(), ToneLabel::Tone::secondary);
    text->setWordWrap(true);
    card->lines()->addWidget(text);
    return card;
}

}  // namespace

SettingsGeneralPage::SettingsGeneralPage(SettingsModel& model, Preferences& preferences, LayoutFrameCollector& frames,
                                         QWidget* parent)
    : QWidget(parent), model_(model), preferences_(preferences) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    const SettingsTexts::Row& menuBarRow = SettingsTexts::menuBarRow;
    menuBar_ = new ToggleSwitch(qText(menuBarRow.title));
    menuBar_->setObjectName(QStringLiteral("menuBar"));
    connect(menuBar_, &ToggleSwitch::toggled, this, [this](bool shown) { preferences_.setShowMenuBarExtra(shown); });
    frames.report(*menuBar_, QStringLiteral("visible.menu_bar"));
    layout->addWidget(new SettingsRow(qText(menuBarRow.key), qText(menuBarRow.title), qText(menuBarRow.detail),
                                      menuBar_, frames));

    const SettingsTexts::Row& shortcutRow = SettingsTexts::shortcutRow;
    shortcut_ = picker(qText(shortcutRow.title));
    // activated fires for a choice the user makes, not for setCurrentIndex(), so showing the
    // model's value does not send it back to the model.
    connect(shortcut_, &QComboBox::activated, this, [this](int index) {
        model_.setShortcut(shortcut_->itemData(index).toString().toStdString());
    });
    // Two frames are reported: the picker at its own width, and the 150-wide box it sits in. A
    // picker narrower than the box shows up in the log as a difference between them.
    frames.report(*shortcut_, QStringLiteral("intrinsic.shortcut"));
    QWidget* shortcutBox = trailingBox(shortcut_, pickerWidth);
    frames.report(*shortcutBox, QStringLiteral("visible.shortcut"));
    shortcutRow_ = new SettingsRow(qText(shortcutRow.key), qText(shortcutRow.title), qText(shortcutRow.detail),
                                   shortcutBox, frames);
    layout->addWidget(shortcutRow_);

    terminal_ = picker(qText(SettingsTexts::terminalTitle));
    connect(terminal_, &QComboBox::activated, this, [this](int index) {
        model_.setResumeTerminal(terminal_->itemData(index).toString().toStdString());
    });
    frames.report(*terminal_, QStringLiteral("intrinsic.terminal"));
    QWidget* terminalBox = trailingBox(terminal_, pickerWidth);
    frames.report(*terminalBox, QStringLiteral("visible.terminal"));
    // The detail starts empty because it depends on the preferred terminal; refresh() fills it at
    // the end of the constructor.
    terminalRow_ = new SettingsRow(qText(SettingsTexts::terminalKey), qText(SettingsTexts::terminalTitle), QString(),
                                   terminalBox, frames);
    layout->addWidget(terminalRow_);

    layout->addSpacing(26);
    layout->addWidget(privacyCard());
    refresh();
}

void SettingsGeneralPage::refresh() {
    {
        // setChecked() can emit toggled, which is wired to the preference setter, so an unblocked
        // refresh could write back the value it has just read.
        const QSignalBlocker quiet(menuBar_);
        menuBar_->setChecked(preferences_.showMenuBarExtra());
    }
    refreshShortcut();
    refreshTerminal();
}

void SettingsGeneralPage::refreshShortcut() {
    showChoices(*shortcut_, model_.shortcutChoices(), model_.shortcut());
    // The detail is set on each refresh, since the problem can appear or go away while the options
    // stay the same.
    shortcutRow_->setDetail(QString::fromStdString(SettingsTexts::shortcutDescription(model_.shortcutProblem())));
}

void SettingsGeneralPage::refreshTerminal() {
    // The preferred terminal may no longer be installed. The picker then shows no selection, but
    // the detail still names that terminal.
    const SettingsChoice current = model_.resumeTerminal();
    showChoices(*terminal_, model_.installedTerminals(), current.rawValue);
    terminalRow_->setDetail(QString::fromStdString(SettingsTexts::terminalDescription(current.displayName)));
}

}  // namespace vellowstrand
