#include "app/AppSettingsModel.hpp"

#include <QStandardPaths>

#include "app/AppModel.hpp"
#include "app/ShortcutPreset.hpp"
#include "ui/Preferences.hpp"

namespace vellowstrand {

namespace {

// Stand-ins for the resume terminals until the shell's own vocabulary is here: their raw values,
// names and programs, in order.
struct Terminal {
    SettingsChoice choice;
    std::vector<const char*> programs;
};

const std::vector<Terminal>& terminals() {
    static const std::vector<Terminal> all{
        {{"terminal", "Terminal"},
         {"x-terminal-emulator", "gnome-terminal", "konsole", "xfce4-terminal", "xterm"}},
        {{"iTerm2", "iTerm2"}, {}},
        {{"ghostty", "Ghostty"}, {"ghostty"}},
    };
    return all;
}

bool isInstalled(const Terminal& terminal) {
    for (const char* program : terminal.programs) {
        if (!QStandardPaths::findExecutable(QString::fromUtf8(program)).isEmpty()) {
            return true;
        }
    }
    return false;
}

}  // namespace

AppSettingsModel::AppSettingsModel(AppModel& model, Preferences& preferences, QObject* parent)
    : SettingsModel(parent), model_(model), preferences_(preferences) {
    connect(&model_, &AppModel::sourceStatesChanged, this, &SettingsModel::changed);
    connect(&model_, &AppModel::statisticsChanged, this, &SettingsModel::changed);
    connect(&preferences_, &Preferences::globalShortcutPresetChanged, this, &SettingsModel::changed);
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

void AppSettingsModel::setShortcut(const std::string& rawValue) {
    // The model stores the choice and registers it anew.
    if (const auto preset = ShortcutPreset::fromRawValue(rawValue)) {
        model_.setShortcut(*preset);
    }
}

std::vector<SettingsChoice> AppSettingsModel::installedTerminals() const {
    std::vector<SettingsChoice> installed;
    for (const Terminal& terminal : terminals()) {
        if (isInstalled(terminal)) {
            installed.push_back(terminal.choice);
        }
    }
    return installed;
}

SettingsChoice AppSettingsModel::resumeTerminal() const {
    const std::optional<std::string> wanted =
        resumeTerminal_ ? resumeTerminal_
                        : (preferences_.resumeTerminal() ? std::optional(preferences_.resumeTerminal()->toStdString())
                                                         : std::nullopt);
    for (const Terminal& terminal : terminals()) {
        if (wanted && terminal.choice.rawValue == *wanted) {
            return terminal.choice;
        }
    }
    return terminals().front().choice;
}

void AppSettingsModel::setResumeTerminal(const std::string& rawValue) {
    resumeTerminal_ = rawValue;
    emit changed();
    preferences_.setResumeTerminal(QString::fromStdString(rawValue));
}

}  // namespace vellowstrand
