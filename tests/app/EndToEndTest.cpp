#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <filesystem>
#include <fstream>

#include "app/AppModel.hpp"
#include "app/MainWindowContent.hpp"
#include "app/MainWindowController.hpp"
#include "app/MainWindowTestSupport.hpp"
#include "app/SearchWorkspace.hpp"
#include "app/SessionWindowController.hpp"
#include "app/VellowstrandApp.hpp"
#include "store/SQLiteConnection.hpp"
#include "support/FixtureHome.hpp"
#include "support/QtWait.hpp"
#include "support/TestSupport.hpp"
#include "ui/Preferences.hpp"
#include "ui/ResumeTestSupport.hpp"
#include "views/SearchView.hpp"
#include "views/SessionDetailContent.hpp"
#include "views/SessionDetailModel.hpp"
#include "views/SessionViewer.hpp"

namespace vellowstrand {
namespace {

using testing::processEventsUntil;

std::size_t threadsOfThisProcess() {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                                  std::filesystem::directory_iterator()));
}

// The whole application in this process, as the program builds it, on a fixture home with one
// session of each agent and fake agent tools: the real archive, importers, watchers and windows,
// driven through the main window's widgets.
class EndToEndTest : public ::testing::Test {
protected:
    EndToEndTest()
        : codexPath_("VELLOWSTRAND_CODEX_PATH", (testing::fixturesDirectory() / "fake-tools/codex").c_str()),
          record_("FAKE_AGENT_RECORD", (tools_ / "record").c_str()),
          terminalRecord_("FAKE_TERMINAL_RECORD", (tools_ / "terminal").c_str()),
          // The desktop's terminal is the fake one, found first on PATH; the rest of PATH stays
          // for the fake tools' own commands.
          path_("PATH", (terminals_.path().string() + ":" + std::getenv("PATH")).c_str()) {
        std::filesystem::create_symlink(testing::fixturesDirectory() / "fake-tools/fake-terminal",
                                        terminals_ / "x-terminal-emulator");
    }

    VellowstrandApp::Options options() {
        VellowstrandApp::Options options;
        options.model.preferences = &preferences_;
        options.model.dialogs = dialogs_;
        options.preferences = &preferences_;
        options.systemTrayAvailable = [] { return false; };
        return options;
    }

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

    // Types `phrase` into the search field, replacing what was there, and waits until a result of
    // `source` is listed by a search made after the typing (the results shown before it answer
    // the previous query).
    static std::optional<SearchResult> search(AppModel& model, const std::string& phrase, SourceKind source) {
        SearchView& view = *model.mainWindow()->content()->searchView();
        SearchViewModel& viewModel = model.searchWorkspace()->viewModel();
        view.searchField()->selectAll();
        QSignalSpy published(&viewModel, &SearchViewModel::resultsChanged);
        QTest::keyClicks(view.searchField(), QString::fromStdString(phrase));
        std::optional<SearchResult> found;
        processEventsUntil([&] {
            if (published.isEmpty() || viewModel.query() != phrase) {
                return false;
            }
            for (const SearchResult& result : viewModel.results()) {
                if (result.source == source) {
                    found = result;
                    return true;
                }
            }
            return false;
        }, std::chrono::seconds(15));
        return found;
    }

    testing::FixtureHome home_;
    testing::TemporaryDirectory tools_;
    testing::ScopedEnvironment codexPath_;
    testing::ScopedEnvironment record_;
    testing::TemporaryDirectory terminals_;
    testing::ScopedEnvironment terminalRecord_;
    testing::ScopedEnvironment path_;
    Preferences preferences_{QString::fromStdString((home_.path() / "settings.conf").string())};
    std::shared_ptr<testing::AnsweringDialogs> dialogs_ = std::make_shared<testing::AnsweringDialogs>();
};

TEST_F(EndToEndTest, StartSearchOpenArchiveDeleteResumeWatchAndQuit) {
    const std::size_t threadsBefore = threadsOfThisProcess();
    {
        VellowstrandApp application(options());
        AppModel& model = application.model();

        // Start: the launch shows the main window, then the archive is migrated and indexed.
        ASSERT_TRUE(processEventsUntil([&] { return settled(model); }, std::chrono::seconds(60)))
            << model.statusMessage();
        QWidget* window = application.mainWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        SearchView& view = *model.mainWindow()->content()->searchView();

        // A phrase of each agent finds its session; Return opens it in a window of its own.
        const struct {
            SourceKind source;
            const char* phrase;
        } phrases[] = {
            {SourceKind::claudeCode, "request timeout"},
            {SourceKind::codex, "invoice rounding"},
            {SourceKind::geminiCLI, "read-through cache"},
            {SourceKind::openCode, "dependency downloads"},
        };
        std::optional<SearchResult> codex;
        for (const auto& phrase : phrases) {
            const auto result = search(model, phrase.phrase, phrase.source);
            ASSERT_TRUE(result) << phrase.phrase;
            if (phrase.source == SourceKind::codex) {
                codex = result;
            }
            QTest::keyClick(view.searchField(), Qt::Key_Return);
            SessionWindowController* sessionWindow = model.mainWindow()->sessionWindow();
            ASSERT_NE(sessionWindow, nullptr) << phrase.phrase;
            SessionDetailModel& detail = sessionWindow->viewer().model();
            ASSERT_TRUE(processEventsUntil([&] { return testing::shownSession(detail) == result->sessionID; }))
                << phrase.phrase;
            EXPECT_EQ(detail.content()->session().source, phrase.source);
            EXPECT_FALSE(detail.content()->transcriptItems().empty()) << phrase.phrase;
            window->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        }

        // Archive, then unarchive: the session leaves the active list and comes back.
        SearchViewModel& viewModel = model.searchWorkspace()->viewModel();
        ASSERT_TRUE(search(model, "invoice rounding", SourceKind::codex));
        view.performMutation(SessionMutationKind::archive, *codex);
        ASSERT_TRUE(processEventsUntil([&] { return viewModel.results().empty(); }));
        viewModel.setLifecycle(SessionLifecycleFilter::archived);
        ASSERT_TRUE(search(model, "invoice rounding", SourceKind::codex));
        view.performMutation(SessionMutationKind::unarchive, *codex);
        ASSERT_TRUE(processEventsUntil([&] { return viewModel.results().empty(); }));
        viewModel.setLifecycle(SessionLifecycleFilter::active);
        codex = search(model, "invoice rounding", SourceKind::codex);
        ASSERT_TRUE(codex);

        // Resume it from the list (Ctrl+Return): a window of the desktop's (fake) terminal runs the
        // resume runner, whose login shell runs the agent's resume command in the session's folder.
        const testing::ScopedEnvironment terminalRuns("FAKE_TERMINAL_RUN", "1");
        view.searchField()->setFocus();
        QTest::keyClick(view.searchField(), Qt::Key_Return, Qt::ControlModifier);
        // The agent's own id of the fixture's Codex session ends the command.
        const std::string resumed = "codex\n" + (home_.path() / "work/harbor").string() +
                                    "\nresume\n6b1f0c2e-8d4a-4f3b-9e27-1a2b3c4d5e6f\n";
        ASSERT_TRUE(processEventsUntil([&] { return testing::readFile(tools_ / "record") == resumed; }))
            << testing::readFile(tools_ / "record");
        EXPECT_EQ(testing::readNulSeparated(tools_ / "terminal").at(2), "/bin/sh");

        // Delete the Codex session: confirmed, through the fake codex first, then from the archive.
        view.requestDeletion(*codex);
        ASSERT_TRUE(processEventsUntil([&] { return viewModel.results().empty(); }));
        ASSERT_EQ(dialogs_->confirmations.size(), 1u);
        EXPECT_TRUE(dialogs_->alerts.empty()) << (dialogs_->alerts.empty() ? "" : dialogs_->alerts[0].message);
        const std::string record = testing::readFile(tools_ / "record");
        EXPECT_TRUE(record.starts_with("codex\n")) << record;
        EXPECT_NE(record.find("\ndelete\n"), std::string::npos) << record;
        {
            SQLiteConnection archive(home_.databasePath(), SQLiteConnection::OpenMode::readOnly);
            EXPECT_EQ(archive.scalarInt("SELECT COUNT(*) FROM sessions WHERE id = '" + codex->sessionID + "'"), 0);
        }

        // A line appended to a Claude Code file is found after the watcher's pass.
        const auto claudeFile =
            home_.path() / ".claude/projects/-work-atlas/0f8e2a57-1c3d-4b6e-9a21-5d7c8e9f0a1b.jsonl";
        std::ofstream(claudeFile, std::ios::app)
            << R"({"type":"user","uuid":"c9","sessionId":"0f8e2a57-1c3d-4b6e-9a21-5d7c8e9f0a1b",)"
            << R"("timestamp":"2026-03-07T15:00:00Z","cwd":")" << (home_.path() / "work/atlas").string()
            << R"(","message":{"role":"user","content":"Does the zebra crossing banner still flicker?"}})" << '\n';
        EXPECT_TRUE(search(model, "zebra crossing", SourceKind::claudeCode));

        // Quit with its shortcut: the event loop ends; leaving the scope stops every thread.
        QTimer::singleShot(0, window, [window] { QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier); });
        QApplication::exec();
    }
    // Qt's shared pool (the transcript's text layout) keeps idle workers for a while; ending them
    // shows that no job of it is still running.
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
    // A joined thread may take a moment to leave the process's list.
    processEventsUntil([&] { return threadsOfThisProcess() == threadsBefore; }, std::chrono::seconds(5));
    EXPECT_EQ(threadsOfThisProcess(), threadsBefore);
}

}  // namespace
}  // namespace vellowstrand
