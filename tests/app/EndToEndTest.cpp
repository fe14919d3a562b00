#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <fstream>

#include "app/AppModel.hpp"
#include "app/ResumeStandIn.hpp"
#include "app/SearchWorkspace.hpp"
#include "app/SessionWindowController.hpp"
#include "app/VellowstrandApp.hpp"
#include "store/SQLiteConnection.hpp"
#include "support/FixtureHome.hpp"
#include "support/QtWait.hpp"
#include "support/TestSupport.hpp"
#include "ui/Preferences.hpp"
#include "ui/Scheduler.hpp"
#include "views/SessionDetailModel.hpp"
#include "views/SessionProvider.hpp"
#include "views/SessionViewer.hpp"

namespace vellowstrand {
namespace {

using testing::FixtureHome;
using testing::processEventsUntil;
using testing::ScopedEnvironment;
using testing::TemporaryDirectory;

std::size_t threadsOfThisProcess() {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                                  std::filesystem::directory_iterator()));
}

// The whole application in this process, on a fixture home with one session of each agent and
// fake agent tools: the real archive, importers, watchers and windows.
class EndToEndTest : public ::testing::Test {
protected:
    EndToEndTest()
        : codexPath_("VELLOWSTRAND_CODEX_PATH", VELLOWSTRAND_FIXTURES_DIR "/fake-tools/codex"),
          record_("FAKE_AGENT_RECORD", (tools_ / "record").c_str()) {}

    static bool settled(const AppModel& model) {
        if (model.statusMessage() != AppModel::indexedText || model.statistics().sessionCount != 4) {
            return false;
        }
        for (const SourceKind source : agentSourceKinds) {
            const auto state = model.sourceStates().find(source);
            if (state == model.sourceStates().end() || state->second.state != SourceIndexState::ready) {
                return false;
            }
        }
        return true;
    }

    // Searches until a result of `source` is listed (the list may be waiting for an indexing
    // pass); its session id, or none.
    static std::optional<std::string> find(SearchViewModel& search, const std::string& phrase, SourceKind source,
                                           SessionLifecycleFilter lifecycle = SessionLifecycleFilter::active) {
        search.setLifecycle(lifecycle);
        search.setQuery(phrase);
        std::optional<std::string> found;
        auto nextSearch = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        processEventsUntil([&] {
            for (const SearchResult& result : search.results()) {
                if (result.source == source && search.query() == phrase) {
                    found = result.sessionID;
                    return true;
                }
            }
            // A newer request replaces a waiting one, so ask again only now and then.
            if (std::chrono::steady_clock::now() > nextSearch) {
                search.scheduleSearch(std::chrono::nanoseconds(0));
                nextSearch = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
            }
            return false;
        }, std::chrono::seconds(15));
        return found;
    }

    FixtureHome home_;
    TemporaryDirectory tools_;
    ScopedEnvironment codexPath_;
    ScopedEnvironment record_;
    TemporaryDirectory settings_;
    Preferences preferences_{QString::fromStdString((settings_ / "Vellowstrand.conf").string())};
};

TEST_F(EndToEndTest, StartSearchOpenArchiveDeleteWatchAndQuit) {
    const std::size_t threadsBefore = threadsOfThisProcess();
    {
        VellowstrandApp::Options options;
        options.preferences = &preferences_;
        options.systemTrayAvailable = [] { return false; };
        VellowstrandApp application(std::move(options));
        AppModel& model = application.model();

        // Start: the launch shows the main window, then the archive is migrated and indexed.
        ASSERT_TRUE(processEventsUntil([&] { return settled(model); }, std::chrono::seconds(60)))
            << model.statusMessage();
        EXPECT_TRUE(application.mainWindow()->isVisible());
        SearchWorkspace& workspace = *model.searchWorkspace();
        SearchViewModel& search = workspace.viewModel();

        // A phrase of each agent finds its session, and the session opens in its own window.
        const struct {
            SourceKind source;
            const char* phrase;
        } phrases[] = {
            {SourceKind::claudeCode, "request timeout"},
            {SourceKind::codex, "invoice rounding"},
            {SourceKind::geminiCLI, "read-through cache"},
            {SourceKind::openCode, "dependency downloads"},
        };
        SessionServiceProvider sessions(workspace.sessionService());
        ResumeStandIn resumer;
        TimerScheduler scheduler;
        std::string codexSession;
        for (const auto& phrase : phrases) {
            const auto sessionID = find(search, phrase.phrase, phrase.source);
            ASSERT_TRUE(sessionID) << phrase.phrase;
            if (phrase.source == SourceKind::codex) {
                codexSession = *sessionID;
            }
            SessionWindowController window(*sessionID, sessions, resumer, scheduler);
            window.showCentred();
            SessionDetailModel& detail = window.viewer().model();
            ASSERT_TRUE(processEventsUntil([&] { return detail.content() != nullptr; })) << phrase.phrase;
            EXPECT_EQ(detail.content()->session().id, *sessionID);
            EXPECT_EQ(detail.content()->session().source, phrase.source);
            EXPECT_FALSE(detail.content()->transcriptItems().empty()) << phrase.phrase;
        }

        // Archive and unarchive: the session moves to the archived list and back.
        workspace.mutationService().archive(codexSession).get();
        model.refreshAfterChange();
        EXPECT_EQ(find(search, "invoice rounding", SourceKind::codex, SessionLifecycleFilter::archived), codexSession);
        workspace.mutationService().unarchive(codexSession).get();
        model.refreshAfterChange();
        EXPECT_EQ(find(search, "invoice rounding", SourceKind::codex), codexSession);

        // Delete the Codex session: through the agent's own tool first, then from the archive.
        workspace.mutationService().deleteSession(codexSession).get();
        const std::string record = testing::readFile(tools_ / "record");
        EXPECT_NE(record.find("codex\n"), std::string::npos) << record;
        EXPECT_NE(record.find("delete\n"), std::string::npos) << record;
        {
            SQLiteConnection connection(home_.databasePath(), SQLiteConnection::OpenMode::readOnly);
            EXPECT_EQ(connection.scalarInt("SELECT COUNT(*) FROM sessions WHERE source = 'codex'"), 0);
        }

        // A line appended to a Claude Code file is found after the watcher's pass.
        const auto claudeFile =
            home_.path() / ".claude/projects/-work-atlas/0f8e2a57-1c3d-4b6e-9a21-5d7c8e9f0a1b.jsonl";
        std::ofstream(claudeFile, std::ios::app)
            << R"({"type":"user","uuid":"c9","sessionId":"0f8e2a57-1c3d-4b6e-9a21-5d7c8e9f0a1b",)"
            << R"("timestamp":"2026-03-07T15:00:00Z","cwd":")" << (home_.path() / "work/atlas").string()
            << R"(","message":{"role":"user","content":"Does the zebra crossing banner still flicker?"}})" << '\n';
        EXPECT_TRUE(find(search, "zebra crossing", SourceKind::claudeCode));

        // Quit: the event loop ends; leaving the scope stops every thread the application started.
        QTimer::singleShot(0, application.commands().quit(), &QAction::trigger);
        QApplication::exec();
    }
    // Qt's shared pool (the transcript's text layout) keeps idle workers for a while; ending them
    // shows that no job of it is still running.
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
    // A joined thread may take a moment to leave the process's list.
    processEventsUntil([&] { return threadsOfThisProcess() == threadsBefore; }, std::chrono::seconds(5));
    std::string names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        names += testing::readFile(task.path() / "comm");
    }
    EXPECT_EQ(threadsOfThisProcess(), threadsBefore) << names;
}

}  // namespace
}  // namespace vellowstrand
