#pragma once

#include <QObject>

class QTimer;
class QWidget;

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/HotKeyProblem.hpp"
#include "app/ShortcutPreset.hpp"
#include "platform/SerialExecutor.hpp"
#include "store/DomainTypes.hpp"
#include "store/SharedRecords.hpp"
#include "ui/FeedbackCategory.hpp"
#include "ui/ResumeTerminal.hpp"
#include "ui/Scheduler.hpp"

namespace vellowstrand {

class AppSettingsModel;
class DatabaseManager;
class DialogPresenter;
class GlobalShortcutManager;
class HotKeyBackend;
class IndexingCoordinator;
class MainWindowController;
class Preferences;
class SessionResumer;
class TerminalResumer;
class OpenCodeAdapter;
class SearchService;
class SearchWorkspace;
class SettingsWindowController;

// Owns everything long-lived: the archive and its writer, the services, the search workspace and
// the indexing, and publishes the start-up state the windows show. Made once on the UI thread;
// every member is read and written there. Each setter notifies, also of an equal value.
class AppModel : public QObject {
    Q_OBJECT
public:
    struct Options {
        // Where the archive lives; empty for the user's default location.
        std::filesystem::path databasePath{};
        // Whether construction queues the launch: showing the main window, then start().
        bool launch = true;
        // The user's preferences; empty for the application's shared ones.
        Preferences* preferences = nullptr;
        // How confirmations and alerts are shown; empty for window-modal message boxes.
        std::shared_ptr<DialogPresenter> dialogs{};
        // Resumes a session in a terminal; empty for the stand-in until the launcher is wired in.
        std::shared_ptr<SessionResumer> sessionResumer{};
        // The system's hot-key facility; empty for the X server's key grab.
        std::shared_ptr<HotKeyBackend> hotKeyBackend{};
        // Finishes each window the model creates (the main, the settings and every session window),
        // before it is first shown: the application gives them its menus. Empty for none.
        std::function<void(QWidget& window)> decorateWindow{};
    };

    // True when the process runs under a test harness (XCTestConfigurationFilePath is set): the
    // launch then does not show the main window.
    static bool isRunningTests();

    static constexpr const char* preparingText = "Preparing local index\u2026";
    static constexpr const char* indexedText = "Indexed";

    explicit AppModel(Options options, QObject* parent = nullptr);
    // Stops the indexing, then the services, and last the database writer, each after its
    // running job.
    ~AppModel() override;

    // The once-only start-up; later calls return at once.
    void start();

    // While a pass runs, the list is searched again this often, when sessions were imported since.
    static constexpr std::chrono::seconds listRefreshInterval{3};

    // A source's new indexing state, kept as its latest. While a pass runs, the list shows what it
    // imported every listRefreshInterval and once each source's part is over.
    void handleSourceStatus(SourceStatusUpdate update);

    // Reloads the statistics once a pass is over, when it changed the archive or none were
    // loaded yet: a pass reports several states per source, and a load after each of them (or
    // after every periodic pass over an unchanged home) kept an idle application busy.
    void handlePassEnded(bool changedArchive);

    // Reloads the statistics and asks for an indexing pass, after an archive, unarchive or delete.
    void refreshAfterChange();

    // The chosen global shortcut, from the preferences at construction.
    const ShortcutPreset& shortcut() const { return shortcut_; }
    // Makes the preset the shortcut, stores it and registers it.
    void setShortcut(const ShortcutPreset& preset);
    // Registers the current shortcut; a failure is logged and the application goes on without one.
    void registerShortcut();
    // Why the shortcut is not registered now (none while it is, and before the first registration).
    HotKeyProblem shortcutProblem() const;

    // Creates the main window on first use, then brings it forward.
    void showMainWindow();
    // None until the first showMainWindow.
    MainWindowController* mainWindow() const { return mainWindow_.get(); }

    // Creates the settings window on first use, then centres it and brings it forward.
    void showSettings();
    // Shows the settings window, then on the next turn asks it to open the feedback form.
    void showFeedback(FeedbackCategory category);
    // None until the first showSettings.
    SettingsWindowController* settingsWindow() const { return settingsWindow_.get(); }

    // The four agent sources, each with its latest state, session count and detail.
    std::vector<SourceOverview> sourceOverviews() const;

    const DatabaseStatistics& statistics() const { return statistics_; }
    bool isReady() const { return isReady_; }
    const std::string& statusMessage() const { return statusMessage_; }
    const std::map<SourceKind, SourceStatusUpdate>& sourceStates() const { return sourceStates_; }
    SearchWorkspace* searchWorkspace() const { return searchWorkspace_.get(); }
    const std::optional<std::string>& startupError() const { return startupError_; }
    bool hasIndexingCoordinator() const { return indexingCoordinator_ != nullptr; }
    bool hasOpenCode() const { return hasOpenCode_; }
    Scheduler& scheduler() { return scheduler_; }
    SessionResumer& sessionResumer() { return *sessionResumer_; }
    Preferences& preferences() { return preferences_; }

    // The preferred terminal as the settings show it. Resuming reads the stored preference
    // itself; the settings page sets this and then saves the terminal.
    ResumeTerminal resumeTerminal() const { return resumeTerminal_; }
    void setResumeTerminal(ResumeTerminal terminal);

signals:
    void statisticsChanged();
    void shortcutChanged();
    void shortcutProblemChanged();
    void isReadyChanged();
    void statusMessageChanged();
    void sourceStatesChanged();
    void searchWorkspaceChanged();
    void startupErrorChanged();
    void resumeTerminalChanged();
    // Start-up reached its end, in success or in failure.
    void startupFinished();

private:
    void openDatabase(const std::filesystem::path& databasePath);
    void migrate();
    void buildWorkspace();
    void loadInitialStatistics();
    void locateOpenCode();
    void startIndexing(std::optional<OpenCodeAdapter> openCode);
    void reloadStatistics(std::function<void()> afterwards = {});
    void refreshListIfImported();
    void stopWithError(const std::string& text);

    void setStatistics(DatabaseStatistics statistics);
    void setReady(bool ready);
    void setStatusMessage(std::string text);
    void setStartupError(std::optional<std::string> text);

    // Published state.
    DatabaseStatistics statistics_;
    bool statisticsLoaded_ = false;
    bool isReady_ = false;
    std::string statusMessage_ = preparingText;
    std::map<SourceKind, SourceStatusUpdate> sourceStates_;
    std::optional<std::string> startupError_;
    bool hasOpenCode_ = false;
    ResumeTerminal resumeTerminal_{ResumeTerminal::Case::terminal};
    ShortcutPreset shortcut_;

    // Given at construction.
    Preferences& preferences_;
    std::shared_ptr<DialogPresenter> dialogs_;
    std::shared_ptr<SessionResumer> sessionResumer_;
    std::function<void(QWidget&)> decorateWindow_;
    // The resumer made here when none was given; it launches through the workspace's service.
    TerminalResumer* terminalResumer_ = nullptr;

    // Held for the life of the process; made before the database is opened.
    std::unique_ptr<GlobalShortcutManager> shortcutManager_;

    // Built once and kept; destroyed in reverse order of use at exit (see the destructor).
    TimerScheduler scheduler_;
    std::unique_ptr<DatabaseManager> databaseManager_;
    std::unique_ptr<SearchService> searchService_;
    std::unique_ptr<SearchWorkspace> searchWorkspace_;
    std::unique_ptr<IndexingCoordinator> indexingCoordinator_;
    // Runs while a pass runs; the import commits the list was last searched after.
    QTimer* listRefresh_ = nullptr;
    std::uint64_t listedImportCommits_ = 0;
    // Looks up the OpenCode tool and starts the watchers, so the UI thread never waits on them.
    std::unique_ptr<SerialExecutor> startupWorker_;
    bool didStart_ = false;
    // Made on the first showMainWindow and kept; destroyed first, before what its views use.
    std::unique_ptr<MainWindowController> mainWindow_;

    // Made on the first showSettings and kept; destroyed before everything above.
    std::unique_ptr<AppSettingsModel> settingsModel_;
    std::unique_ptr<SettingsWindowController> settingsWindow_;
};

}  // namespace vellowstrand
