/*
 * Replaces what surrounds the settings in tests: the application's model, the desktop's URL
 * opener, the preferences file and the log. The model is a set of plain fields that the view reads
 * back through the overridden getters after changed() is emitted. RecordingUrlOpener and LogLines
 * hook themselves into a shared slot on construction and clear it on destruction, without
 * restoring an earlier occupant, so keep only one of each alive at a time.
 */
#pragma once

#include <QUrl>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Log.hpp"
#include "support/SettingsModel.hpp"
#include "views/UrlOpener.hpp"

namespace vellowstrand::testing {

// The application as the settings see it, in plain fields a test sets; notify() publishes.
class FakeSettingsModel : public SettingsModel {
public:
    // One source for each of four states; tests address them by position, so the order matters.
    std::vector<SourceOverview> overviews{
        {SourceKind::claudeCode, SourceIndexState::ready, 12, std::nullopt},
        {SourceKind::codex, SourceIndexState::indexing, 3, std::nullopt},
        {SourceKind::geminiCLI, SourceIndexState::notDetected, 0, std::nullopt},
        {SourceKind::openCode, SourceIndexState::degraded, 1500, std::string("failed")},
    };
    std::vector<SettingsChoice> shortcuts{{"commandShiftK", "Super+Shift+K"},
                                          {"commandShiftSpace", "Super+Shift+Space"}};
    std::string currentShortcut = "commandShiftK";
    std::string problem;
    std::vector<SettingsChoice> installed{{"terminal", "Terminal"}};
    SettingsChoice terminal{"terminal", "Terminal"};
    std::vector<std::string> savedTerminals;

    // Writing a field directly tells nobody; a test calls this afterwards to make the view read
    // the fields again.
    void notify() { emit changed(); }

    std::vector<SourceOverview> sourceOverviews() const override { return overviews; }
    std::vector<SettingsChoice> shortcutChoices() const override { return shortcuts; }
    std::string shortcut() const override { return currentShortcut; }
    std::string shortcutProblem() const override { return problem; }
    void setShortcut(const std::string& rawValue) override {
        // Stored before publishing, so that a listener calling shortcut() already gets the new
        // value.
        currentShortcut = rawValue;
        notify();
    }
    std::vector<SettingsChoice> installedTerminals() const override { return installed; }
    SettingsChoice resumeTerminal() const override { return terminal; }
    void setResumeTerminal(const std::string& rawValue) override {
        // An id that is not installed leaves the terminal as it was, yet it is still published and
        // recorded below.
        for (const SettingsChoice& choice : installed) {
            if (choice.rawValue == rawValue) {
                terminal = choice;
            }
        }
        notify();
        savedTerminals.push_back(rawValue);
    }
};

// Records the addresses handed to the desktop while it lives, and opens nothing.
class RecordingUrlOpener : public UrlOpener {
public:
    RecordingUrlOpener() { UrlOpener::replace(this); }
    ~RecordingUrlOpener() override { UrlOpener::replace(nullptr); }
    void open(const QUrl& url) override { opened.push_back(url.toString().toStdString()); }

    std::vector<std::string> opened;
};

// A preferences file of the given name in the test's temporary folder, empty.
inline QString temporaryPreferencesFile(const std::string& name) {
    const std::filesystem::path file = std::filesystem::path(std::getenv("TMPDIR")) / name;
    // Clears what an earlier run left behind; a file that does not exist is no error here.
    std::filesystem::remove(file);
    return QString::fromStdString(file.string());
}

// The messages of one log category written while it lives.
class LogLines {
public:
    explicit LogLines(std::string category) : category_(std::move(category)) {
        // The sink holds this object's address and may be called from another thread, hence the
        // lock around the list.
        Log::setSink([this](const LogRecord& record) {
            if (record.category == category_) {
                const std::lock_guard lock(mutex_);
                lines_.push_back(record.message);
            }
        });
    }
    // The old sink points into this object, so an empty one must take its place before the members
    // go.
    ~LogLines() { Log::setSink([](const LogRecord&) {}); }

    std::vector<std::string> lines() const {
        const std::lock_guard lock(mutex_);
        return lines_;
    }
    std::vector<std::string> startingWith(const std::string& prefix) const {
        std::vector<std::string> found;
        // Works on the copy from lines() and takes no lock itself, since the mutex is not
        // recursive.
        for (const std::string& line : lines()) {
            if (line.starts_with(prefix)) {
                found.push_back(line);
            }
        }
        return found;
    }

private:
    std::string category_;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace vellowstrand::testing
