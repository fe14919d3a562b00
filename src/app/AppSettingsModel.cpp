/*
 * Answers the settings window from the application model and keeps no values of its own, so a read
 * gives the state at the moment of the call. Choices go out as a raw value with a display name,
 * and the setters take back the raw value alone. Changes in the model and the preferences all end
 * in the one `changed`, which doesn't say what moved.
 */
#include "app/AppSettingsModel.hpp"

#include "app/AppModel.hpp"
#include "app/ShortcutPreset.hpp"
#include "ui/Preferences.hpp"
#include "ui/ResumeTerminal.hpp"

namespace vellowstrand {

namespace {

SettingsChoice choiceOf(ResumeTerminal terminal) {
    return {std::string(terminal.rawValue()), std::string(terminal.displayName())};
}

}  // namespace

AppSettingsModel::AppSettingsModel(AppModel& model, Preferences& preferences, QObject* parent)
    : SettingsModel(parent), model_(model), preferences_(preferences) {
    connect(&model_, &AppModel::sourceStatesChanged, this, &SettingsModel::changed);
    connect(&model_, &AppModel::statisticsChanged, this, &SettingsModel::changed);
    // Heard from the preferences, although shortcut() reads the model's value.
    connect(&preferences_, &Preferences::globalShortcutPresetChanged, this, &SettingsModel::changed);
    connect(&model_, &AppModel::resumeTerminalChanged, this, &SettingsModel::changed);
    connect(&model_, &AppModel::shortcutProblemChanged, this, &SettingsModel::changed);
}

std::vector<SourceOverview> AppSettingsModel::sourceOverviews() const { return model_.sourceOverviews(); }

std::vector<SettingsChoice> AppSettingsModel::shortcutChoices() const {
    std::vector<SettingsChoice> choices;
    for (const ShortcutPreset& preset : ShortcutPreset::allCases()) {
        choices.push_back({preset.rawValue, preset.displayName});
    }
    return choices;
}

std::string AppSettingsModel::shortcut() const { return model_.shortcut().rawValue; }

// An unknown raw value is ignored, and the current shortcut stays registered.
void AppSettingsModel::setShortcut(const std::string& rawValue) {
    // The model stores the choice and registers it anew.
    if (const auto preset = ShortcutPreset::fromRawValue(rawValue)) {
        model_.setShortcut(*preset);
    }
}

std::string AppSettingsModel::shortcutProblem() const {
    return hotKeyProblemText(model_.shortcutProblem(), model_.shortcut().displayName);
}

// Checked anew on each call. The list can be empty, and it can lack the preferred terminal, which
// resumeTerminal() returns without this check.
std::vector<SettingsChoice> AppSettingsModel::installedTerminals() const {
    std::vector<SettingsChoice> installed;
    for (const ResumeTerminal& terminal : ResumeTerminal::allCases) {
        if (terminal.isInstalled()) {
            installed.push_back(choiceOf(terminal));
        }
    }
    return installed;
}

SettingsChoice AppSettingsModel::resumeTerminal() const { return choiceOf(model_.resumeTerminal()); }

void AppSettingsModel::setResumeTerminal(const std::string& rawValue) {
    const auto terminal = ResumeTerminal::fromRawValue(rawValue);
    if (!terminal) {
        return;
    }
    // Published first, so the row's text follows at once; then stored.
    model_.setResumeTerminal(*terminal);
    // Resuming reads the stored preference, so without this step the choice would show but not
    // take effect.
    terminal->save(preferences_);
}

}  // namespace vellowstrand
