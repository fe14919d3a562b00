/*
 * Owns the application's long-lived objects and takes them through startup, indexing and shutdown.
 * The constructor opens the database; start() then begins a chain of asynchronous steps:
 * migration, workspace, first statistics, OpenCode lookup and indexing, where a step's result
 * callback starts the next. Database work goes through the writer, and slow startup work goes to a
 * separate worker. During indexing, status updates and pass ends decide when the session list is
 * searched again. Observers follow the state through the signals that the setters emit.
 */
#include "app/AppModel.hpp"

#include <chrono>
#include <QPointer>
#include <QTimer>

#include <cstdlib>

#include "app/AgentIndexingSources.hpp"
#include "app/AppSettingsModel.hpp"
#include "app/GlobalShortcutManager.hpp"
#include "app/MainWindowController.hpp"
#include "app/SearchWorkspace.hpp"
#include "app/SettingsWindowController.hpp"
#include "app/TerminalResumer.hpp"
#include "app/X11HotKeyBackend.hpp"
#include "ingest/IndexingCoordinator.hpp"
#include "sources/OpenCodeAdapter.hpp"
#include "store/DatabaseManager.hpp"
#include "store/DatabaseMigrations.hpp"
#include "store/ProviderSessionDeleteClient.hpp"
#include "store/SearchService.hpp"
#include "store/SessionMutationService.hpp"
#include "platform/AppLog.hpp"
#include "support/FeedbackService.hpp"
#include "ui/AppNotifications.hpp"
#include "ui/DialogPresenter.hpp"
#include "ui/ErrorDescription.hpp"
#include "ui/Preferences.hpp"
#include "ui/ResultDelivery.hpp"

namespace vellowstrand {

namespace {

// Sets the order in which sourceOverviews() lists the sources.
constexpr SourceKind agentSources[] = {SourceKind::claudeCode, SourceKind::codex, SourceKind::geminiCLI,
                                       SourceKind::openCode};

std::string indexUnavailable(const std::exception_ptr& error) { return "Index unavailable: " + describeError(error); }

}  // namespace

// Options left empty get defaults: the shared preferences, message boxes, a TerminalResumer and
// the X11 hot-key backend. Migration and shortcut registration wait for start().
AppModel::AppModel(Options options, QObject* parent)
    : QObject(parent),
      preferences_(options.preferences != nullptr ? *options.preferences : Preferences::shared()),
      dialogs_(options.dialogs ? std::move(options.dialogs) : std::make_shared<MessageBoxPresenter>()),
      sessionResumer_(std::move(options.sessionResumer)),
      decorateWindow_(std::move(options.decorateWindow)) {
    if (!sessionResumer_) {
        auto terminal = std::make_shared<TerminalResumer>();
        // Remembers the resumer made here, which is given its service later and loses it at
        // shutdown. One passed in through the options is not touched in that way.
        terminalResumer_ = terminal.get();
        sessionResumer_ = std::move(terminal);
    }
    listRefresh_ = new QTimer(this);
    listRefresh_->setInterval(listRefreshInterval);
    connect(listRefresh_, &QTimer::timeout, this, &AppModel::refreshListIfImported);
    shortcut_ = ShortcutPreset::current(preferences_);
    resumeTerminal_ = ResumeTerminal::current(preferences_);
    shortcutManager_ = std::make_unique<GlobalShortcutManager>(
        options.hotKeyBackend ? std::move(options.hotKeyBackend) : std::make_shared<X11HotKeyBackend>(),
        [this] { emit shortcutProblemChanged(); });
    openDatabase(options.databasePath);
    if (options.launch) {
        // A zero timer fires from the event loop, after the constructor has returned, so the
        // creator can connect to the signals first. With `this` as context, the call is dropped if
        // the model is destroyed before then.
        QTimer::singleShot(0, this, [this] {
            if (!isRunningTests()) {
                showMainWindow();
            }
            start();
        });
    }
}

// The environment is read on the first call only; later changes to it have no effect.
bool AppModel::isRunningTests() {
    static const bool underTests = std::getenv("XCTestConfigurationFilePath") != nullptr;
    return underTests;
}

void AppModel::showMainWindow() {
    AppLog::globalShortcut().notice(std::string("show_main_window requested ready=") + std::string(AppLog::flag(isReady_)));
    // The window is made on the first request and reused afterwards, so it is decorated once,
    // before it is first shown.
    if (!mainWindow_) {
        mainWindow_ = std::make_unique<MainWindowController>(
            *this, MainWindowController::Environment{
                       .preferences = preferences_, .dialogs = *dialogs_, .decorateWindow = decorateWindow_});
        if (decorateWindow_) {
            decorateWindow_(*mainWindow_->window());
        }
        AppLog::globalShortcut().notice("show_main_window window_created");
    }
    mainWindow_->show();
}

void AppModel::registerShortcut() {
    // The callback holds a QPointer, so a key press that arrives after the model is gone does
    // nothing.
    const bool registered = shortcutManager_->registerPreset(shortcut_, [model = QPointer<AppModel>(this)] {
        if (model) {
            model->showMainWindow();
        }
    });
    if (!registered) {
        AppLog::globalShortcut().error("register_failed preset=" + shortcut_.rawValue);
    }
    // Emitted on success too, so that observers can clear a problem shown for an earlier preset.
    emit shortcutProblemChanged();
}

HotKeyProblem AppModel::shortcutProblem() const { return shortcutManager_->problem(); }

// The preset is saved before registration is tried, so it stays the user's choice even when the
// key cannot be registered.
void AppModel::setShortcut(const ShortcutPreset& preset) {
    shortcut_ = preset;
    emit shortcutChanged();
    preferences_.setGlobalShortcutPreset(QString::fromStdString(preset.rawValue));
    registerShortcut();
}

AppModel::~AppModel() {
    // The windows go first: their views hold on to the workspace.
    mainWindow_.reset();
    // The lookup may still run; the coordinator's start runs there too, so it ends first.
    if (startupWorker_) {
        startupWorker_->shutdown();
    }
    // The sources inside the coordinator hold the writer, so it ends before the writer is shut
    // down.
    indexingCoordinator_.reset();
    if (terminalResumer_) {
        // The service belongs to the workspace, while the resumer lives on in sessionResumer_.
        // Clearing the pointer first keeps the resumer from holding a dangling one.
        terminalResumer_->setService(nullptr);
    }
    searchWorkspace_.reset();
    searchService_.reset();
    if (databaseManager_) {
        // Shut down explicitly, because sharedWriter() has handed out further owners and resetting
        // the manager alone need not end the writer.
        databaseManager_->writer().shutdown();
    }
    databaseManager_.reset();
}

// An empty path selects the manager's default database. Exceptions stop here: the error becomes
// the status message and startup error, and start() ends early when it finds no database.
void AppModel::openDatabase(const std::filesystem::path& databasePath) {
    try {
        databaseManager_ = databasePath.empty() ? std::make_unique<DatabaseManager>()
                                                : std::make_unique<DatabaseManager>(databasePath);
        searchService_ = std::make_unique<SearchService>(databaseManager_->url());
    } catch (...) {
        // Also needed when the manager opened but the search service failed, so that later checks
        // of the manager alone are enough.
        databaseManager_.reset();
        const std::string text = "Database unavailable: " + describeError(std::current_exception());
        setStatusMessage(text);
        setStartupError(text);
    }
}

// Only the first call has an effect. The shortcut is registered before the database check, so it
// can open the window even when the database is unavailable.
void AppModel::start() {
    if (didStart_) {
        return;
    }
    didStart_ = true;
    registerShortcut();
    if (!databaseManager_ || !searchService_) {
        // Publishes the text kept by openDatabase() again, for observers that connected after the
        // constructor ran.
        setStartupError(statusMessage_);
        emit startupFinished();
        return;
    }
    migrate();
}

// The workspace and the first statistics wait for this result, so neither meets a schema that is
// not migrated. On failure, startup ends without a workspace.
void AppModel::migrate() {
    databaseManager_->writer().perform([](SQLiteConnection& connection) { migrateDatabase(connection); },
                                       onResultReady<void>(this, [this](Outcome<void> outcome) {
                                           if (!outcome.hasValue()) {
                                               stopWithError(indexUnavailable(outcome.error()));
                                               return;
                                           }
                                           buildWorkspace();
                                           loadInitialStatistics();
                                       }));
}

void AppModel::buildWorkspace() {
    auto mutationService =
        std::make_shared<SessionMutationService>(databaseManager_->sharedWriter(), ProviderSessionDeleteClient());
    searchWorkspace_ = std::make_unique<SearchWorkspace>(*searchService_, databaseManager_->url(),
                                                         std::move(mutationService), scheduler_);
    if (terminalResumer_) {
        terminalResumer_->setService(&searchWorkspace_->resumeService());
    }
    // Emitted last, so that observers find both the workspace and the resumer's service in place.
    emit searchWorkspaceChanged();
}

void AppModel::loadInitialStatistics() {
    databaseManager_->writer().perform(
        [](SQLiteConnection& connection) { return DatabaseStatistics::load(connection); },
        onResultReady<DatabaseStatistics>(this, [this](Outcome<DatabaseStatistics> outcome) {
            if (!outcome.hasValue()) {
                stopWithError(indexUnavailable(outcome.error()));
                return;
            }
            // The model becomes ready only after the counts are stored, so a slot on
            // isReadyChanged() can read them. The OpenCode lookup and indexing follow and do not
            // hold this up.
            statisticsLoaded_ = true;
            setStatistics(outcome.take());
            setReady(true);
            setStatusMessage(indexedText);
            locateOpenCode();
        }));
}

void AppModel::locateOpenCode() {
    // The lookup may ask the login shell, which is bounded but slow: never on the UI thread.
    startupWorker_ = std::make_unique<SerialExecutor>("startup");
    startupWorker_->perform([] { return OpenCodeAdapter::locate(); },
                            onResultReady<std::optional<OpenCodeAdapter>>(
                                this, [this](Outcome<std::optional<OpenCodeAdapter>> outcome) {
                                    // A failed lookup is treated like a missing tool, so the other
                                    // three sources are still indexed.
                                    startIndexing(outcome.hasValue() ? outcome.take() : std::nullopt);
                                }));
}

// The two callbacks passed to the coordinator capture a QPointer instead of `this`, and hand their
// work to the model through postWhileAlive().
void AppModel::startIndexing(std::optional<OpenCodeAdapter> openCode) {
    hasOpenCode_ = openCode.has_value();
    QPointer<AppModel> model(this);
    indexingCoordinator_ = std::make_unique<IndexingCoordinator>(
        databaseManager_->sharedWriter(),
        makeAgentIndexingSources(databaseManager_->sharedWriter(), std::move(openCode)),
        [model](const SourceStatusUpdate& update) {
            postWhileAlive(model, [model, update] { model->handleSourceStatus(update); });
        },
        [model](bool changedArchive) {
            postWhileAlive(model, [model, changedArchive] { model->handlePassEnded(changedArchive); });
        });
    // Watching walks every source folder; that happens on the worker too.
    IndexingCoordinator* coordinator = indexingCoordinator_.get();
    // The raw pointer stays valid because the destructor shuts this worker down before it resets
    // the coordinator. startupFinished() is emitted whether or not start() succeeded.
    startupWorker_->perform([coordinator] { coordinator->start(); },
                            onResultReady<void>(this, [this](Outcome<void>) { emit startupFinished(); }));
}

void AppModel::handleSourceStatus(SourceStatusUpdate update) {
    const SourceKind source = update.source;
    // Read before the update is moved into the map on the next line.
    const bool partEnded = update.state != SourceIndexState::indexing;
    sourceStates_.insert_or_assign(source, std::move(update));
    emit sourceStatesChanged();
    // A first import waits for the slowest source; the sessions already stored are listed meanwhile.
    if (partEnded) {
        // The end of a source's part refreshes the list at once. While a source is still indexing,
        // the timer does it, and it is started only when idle: restarting it on each update would
        // keep pushing its timeout back.
        refreshListIfImported();
    } else if (!listRefresh_->isActive()) {
        listRefresh_->start();
    }
}

// Searches the list again, keeping its query, selection and scroll, when imports committed since
// it was last searched here: a pass over an unchanged home commits none, and costs no search.
void AppModel::refreshListIfImported() {
    if (!databaseManager_ || !searchWorkspace_) {
        return;
    }
    const std::uint64_t commits = databaseManager_->writer().importCommits();
    if (commits == listedImportCommits_) {
        return;
    }
    // The count was read before the search is requested, so commits made during that search count
    // as new at the next check. If 7 was stored and the writer reports 9, 9 is stored and the list
    // is searched; at 7 nothing happens.
    listedImportCommits_ = commits;
    searchWorkspace_->viewModel().refreshResults();
}

// A pass that changed the archive (other counts or a later import time) searches the list again,
// keeping its query and selection: reconciliation removes sessions only at the end of a source's
// part. A change the user made searches again where it is made.
void AppModel::handlePassEnded(bool changedArchive) {
    // The next update that reports a source as indexing starts the timer again.
    listRefresh_->stop();
    if (!changedArchive && statisticsLoaded_) {
        return;
    }
    // `before` is copied now and compared once the reload is done. After a failed load both sides
    // are equal, so no search is made.
    reloadStatistics([this, before = statistics_] {
        if (statistics_ != before && searchWorkspace_) {
            searchWorkspace_->viewModel().refreshResults();
        }
    });
}

// Before indexing has started there is no coordinator, and only the statistics are reloaded.
void AppModel::refreshAfterChange() {
    if (!databaseManager_) {
        return;
    }
    reloadStatistics([this] {
        if (indexingCoordinator_) {
            indexingCoordinator_->scheduleRefresh();
        }
    });
}

// `afterwards` runs after statisticsChanged() has been emitted, on success and failure alike. It
// may be empty.
void AppModel::reloadStatistics(std::function<void()> afterwards) {
    databaseManager_->writer().perform(
        [](SQLiteConnection& connection) { return DatabaseStatistics::load(connection); },
        onResultReady<DatabaseStatistics>(
            this, [this, afterwards = std::move(afterwards)](Outcome<DatabaseStatistics> outcome) {
                // A failed load republishes what is there: observers hear of it, nothing changes.
                statisticsLoaded_ = statisticsLoaded_ || outcome.hasValue();
                // setStatistics() takes its argument by value, so passing the member itself stores
                // a copy of it back.
                setStatistics(outcome.hasValue() ? outcome.take() : statistics_);
                if (afterwards) {
                    afterwards();
                }
            }));
}

// The settings model is created before the window that refers to it. Both are kept, so later calls
// only show the window again.
void AppModel::showSettings() {
    if (!settingsWindow_) {
        const FeedbackConfiguration& configuration = FeedbackConfiguration::built();
        settingsModel_ = std::make_unique<AppSettingsModel>(*this, preferences_);
        settingsWindow_ = std::make_unique<SettingsWindowController>(
            *settingsModel_, preferences_, FeedbackService::shared(),
            SettingsViewModel::Addresses{configuration.supportEmail, configuration.privacyPolicyURL()});
        if (decorateWindow_) {
            decorateWindow_(settingsWindow_->window());
        }
    }
    settingsWindow_->show();
}

// The settings window is created first if need be, so it exists by the time the notification is
// posted.
void AppModel::showFeedback(FeedbackCategory category) {
    showSettings();
    AppNotifications::shared().postShowFeedbackForm(category);
}

// Returns an entry for each of the four sources, even before indexing. Without a status or a count
// yet, the entry keeps the defaults of SourceOverview.
std::vector<SourceOverview> AppModel::sourceOverviews() const {
    std::vector<SourceOverview> overviews;
    for (const SourceKind source : agentSources) {
        SourceOverview overview;
        overview.source = source;
        if (const auto state = sourceStates_.find(source); state != sourceStates_.end()) {
            overview.state = state->second.state;
            overview.detail = state->second.detail;
        }
        if (const auto count = statistics_.sessionsBySource.find(source); count != statistics_.sessionsBySource.end()) {
            overview.sessionCount = count->second;
        }
        overviews.push_back(std::move(overview));
    }
    return overviews;
}

// Callers return right after this, so no later startup step runs. startupFinished() is emitted
// here as well, so anything waiting for startup hears of its end.
void AppModel::stopWithError(const std::string& text) {
    setStatusMessage(text);
    setStartupError(text);
    emit startupFinished();
}

// As in the setters below, the value is stored before the signal, so slots read the new one. The
// signal is emitted even when the value is the same.
void AppModel::setStatistics(DatabaseStatistics statistics) {
    statistics_ = std::move(statistics);
    emit statisticsChanged();
}

void AppModel::setReady(bool ready) {
    isReady_ = ready;
    emit isReadyChanged();
}

void AppModel::setStatusMessage(std::string text) {
    statusMessage_ = std::move(text);
    emit statusMessageChanged();
}

void AppModel::setStartupError(std::optional<std::string> text) {
    startupError_ = std::move(text);
    emit startupErrorChanged();
}

// Changes the value held here and announces it; nothing is written to the preferences in this
// method.
void AppModel::setResumeTerminal(ResumeTerminal terminal) {
    resumeTerminal_ = terminal;
    emit resumeTerminalChanged();
}

}  // namespace vellowstrand
