#pragma once

#include <QObject>

#include <string>
#include <vector>

#include "store/SharedRecords.hpp"

namespace vellowstrand {

// One option of a settings picker: the value stored for it and the name shown.
struct SettingsChoice {
    std::string rawValue;
    std::string displayName;

    bool operator==(const SettingsChoice&) const = default;
};

// What the settings window reads from and writes to the application: the sources' states and the
// two preferences the application model owns. The application supplies it, so the settings never
// reach up into the shell. UI thread only.
class SettingsModel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The four agent sources with their latest state and session count, in list order.
    virtual std::vector<SourceOverview> sourceOverviews() const = 0;

    // Every global shortcut, in order, and the current one's raw value.
    virtual std::vector<SettingsChoice> shortcutChoices() const = 0;
    virtual std::string shortcut() const = 0;
    // Makes the preset the shortcut: the model stores and registers it, then publishes.
    virtual void setShortcut(const std::string& rawValue) = 0;
    // Why the shortcut does nothing now, for the user; empty while it works.
    virtual std::string shortcutProblem() const = 0;

    // The terminals installed now, asked afresh on each call, in order.
    virtual std::vector<SettingsChoice> installedTerminals() const = 0;
    // The preferred terminal, installed or not.
    virtual SettingsChoice resumeTerminal() const = 0;
    // Publishes the terminal as the preferred one, then stores it.
    virtual void setResumeTerminal(const std::string& rawValue) = 0;

signals:
    // Anything above changed; the pages that show it are rebuilt.
    void changed();
};

}  // namespace vellowstrand
