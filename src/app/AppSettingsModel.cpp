#include "app/AppSettingsModel.hpp"

#include "app/AppModel.hpp"
#include "ui/Preferences.hpp"
#include "ui/ResumeTerminal.hpp"

namespace vellowstrand {

namespace {

// Stand-ins for the shortcut presets until the shell's own vocabulary is here: their raw values
// and names, in order.
const std::vector<SettingsChoice>& shortcutPresets() {
    static const std::vector<SettingsChoice> presets{{"commandShiftK", "Super+Shift+K"},
                                                     {"commandShiftSpace", "Super+Shift+Space"}};
    return presets;
}

SettingsChoice choiceOf(ResumeTerminal terminal) {
    return {std::string(terminal.rawValue()), std::string(terminal.displayName())};
}

}  // namespace

AppSettingsModel::AppSettingsModel(AppModel& model, Preferences& preferences, QObject* parent)
    : SettingsModel(parent), model_(model), preferences_(preferences) {
    connect(&model_, &AppModel::sourceStatesChanged, this, &SettingsModel::changed);
    connect(&model_, &AppModel::statisticsChanged, this, &SettingsModel::changed);
    connect(&preferences_, &Preferences::globalShortcutPresetChanged, this, &SettingsModel::changed);
    connect(&model_, &AppModel::resumeTerminalChanged, this, &SettingsModel::changed);
}

std::vector<SourceOverview> AppSettingsModel::sourceOverviews() const { return model_.sourceOverviews(); }

std::vector<SettingsChoice> AppSettingsModel::shortcutChoices() const { return shortcutPresets(); }

std::string AppSettingsModel::shortcut() const {
    const auto stored = preferences_.globalShortcutPreset();
    for (const SettingsChoice& preset : shortcutPresets()) {
        if (stored && stored->toStdString() == preset.rawValue) {
            return preset.rawValue;
        }
    }
    return shortcutPresets().front().rawValue;
}

void AppSettingsModel::setShortcut(const std::string& rawValue) {
    preferences_.setGlobalShortcutPreset(QString::fromStdString(rawValue));
}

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
    terminal->save(preferences_);
}

}  // namespace vellowstrand
