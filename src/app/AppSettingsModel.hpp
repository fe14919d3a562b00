#pragma once

#include <string>

#include "support/SettingsModel.hpp"

namespace vellowstrand {

class AppModel;
class Preferences;

// The settings' view of the application: the model's source overviews, and the shortcut and the
// preferred terminal with the presets and terminals the shell knows. UI thread only.
class AppSettingsModel : public SettingsModel {
    Q_OBJECT
public:
    AppSettingsModel(AppModel& model, Preferences& preferences, QObject* parent = nullptr);

    std::vector<SourceOverview> sourceOverviews() const override;
    std::vector<SettingsChoice> shortcutChoices() const override;
    std::string shortcut() const override;
    void setShortcut(const std::string& rawValue) override;
    std::string shortcutProblem() const override;
    std::vector<SettingsChoice> installedTerminals() const override;
    SettingsChoice resumeTerminal() const override;
    void setResumeTerminal(const std::string& rawValue) override;

private:
    AppModel& model_;
    Preferences& preferences_;
};

}  // namespace vellowstrand
