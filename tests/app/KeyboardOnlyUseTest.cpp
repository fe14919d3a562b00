/*
 * Drives the search window with key events sent to whichever widget has the focus, then checks the
 * view models, the recorded dialogs and resumes, and the database. The fixture builds an AppModel
 * over a fixture home, shows its window, starts it and waits until four sessions are listed and
 * the search field has the focus; the test bodies count on that state. Searches and session
 * operations finish on the event loop, so their outcome is awaited before the next step. The long
 * test is one chain: the session it opens is also the one it resumes, archives, finds and
 * unarchives.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "app/AppModel.hpp"
#include "app/MainWindowContent.hpp"
#include "app/MainWindowController.hpp"
#include "app/MainWindowTestSupport.hpp"
#include "app/SearchWorkspace.hpp"
#include "app/SessionWindowController.hpp"
#include "store/SQLiteConnection.hpp"
#include "store/StoreTestRows.hpp"
#include "support/FixtureHome.hpp"
#include "support/QtWait.hpp"
#include "ui/Preferences.hpp"
#include "views/SearchView.hpp"
#include "views/SessionViewer.hpp"
#include "views/TranscriptPane.hpp"

namespace vellowstrand {
namespace {

using testing::processEventsUntil;

// The whole search window driven from the keyboard alone, on a home with one session of each
// agent, through the real services and a fake `codex` for the delete.
class KeyboardOnlyUseTest : public ::testing::Test {
protected:
    // Members are initialised in declaration order, so `home` has to stay ahead of `preferences`
    // and `codexRecord`, and `codexRecord` ahead of `record`, which reads its text. Both
    // environment values are in place before SetUp builds the model.
    KeyboardOnlyUseTest()
        : preferences(QString::fromStdString((home.path() / "settings.conf").string())),
          codexRecord(home.path() / "codex-call.txt"),
          codexPath("VELLOWSTRAND_CODEX_PATH", (testing::fixturesDirectory() / "fake-tools/codex").c_str()),
          record("FAKE_AGENT_RECORD", codexRecord.c_str()) {}

    // A failed ASSERT in SetUp makes GoogleTest skip the test body, so the bodies can take the
    // four listed sessions and the focus for granted. The empty `databasePath` selects the home's
    // own database, the one `stored` reads.
    void SetUp() override {
        model = std::make_unique<AppModel>(AppModel::Options{.databasePath = {},
                                                             .launch = false,
                                                             .preferences = &preferences,
                                                             .dialogs = dialogs,
                                                             .sessionResumer = terminal});
        model->showMainWindow();
        // The spy counts signals from its construction on, so it is made before `start`.
        QSignalSpy finished(model.get(), &AppModel::startupFinished);
        model->start();
        ASSERT_TRUE(processEventsUntil([&] { return finished.count() > 0; }));
        // The end of start-up is not taken as proof that the sessions are indexed. The count is
        // awaited first, so that the single search scheduled after it, with no delay, can list
        // them.
        ASSERT_TRUE(processEventsUntil([&] { return model->statistics().sessionCount == 4; }));
        viewModel().scheduleSearch(std::chrono::nanoseconds::zero());
        ASSERT_TRUE(processEventsUntil([&] { return viewModel().results().size() == 4; }));
        QWidget* window = model->mainWindow()->window();
        // `key` and `type` aim at the focus widget, so the window must be active and the search
        // field focused before a test sends anything.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        ASSERT_TRUE(processEventsUntil([&] { return QApplication::focusWidget() == view()->searchField(); }));
    }

    SearchViewModel& viewModel() { return model->searchWorkspace()->viewModel(); }
    SearchView* view() { return model->mainWindow()->content()->searchView(); }

    // The focus widget is looked up again at each call, so a run of keys follows the focus as Tab
    // moves it.
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), modifiers);
    }
    void type(const char* text) { QTest::keyClicks(QApplication::focusWidget(), QString::fromUtf8(text)); }
    // Sends no key when the target already has the focus. The limit of 30 ends the walk when Tab
    // does not reach the target, and the assertion then reports it.
    void tabTo(QWidget* target) {
        for (int step = 0; step < 30 && QApplication::focusWidget() != target; ++step) {
            key(Qt::Key_Tab);
        }
        ASSERT_EQ(QApplication::focusWidget(), target);
    }
    // The menu key in the search field, then the menu's items walked with Down and taken with Return.
    void menuItem(int downs) {
        // `sendEvent` returns once the event is handled, and the keys below are sent after that,
        // so the menu has to open without blocking, as `popup` does and `exec` does not. In these
        // tests one Down reaches archive or unarchive and two reach delete.
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(5, 5), view()->searchField()->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(view()->searchField(), &menuKey);
        ASSERT_TRUE(processEventsUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }));
        QWidget* menu = QApplication::activePopupWidget();
        for (int step = 0; step < downs; ++step) {
            QTest::keyClick(menu, Qt::Key_Down);
        }
        QTest::keyClick(menu, Qt::Key_Return);
        // The closed menu hands the keyboard back to the window.
        QWidget* window = model->mainWindow()->window();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    std::vector<std::string> listed() {
        std::vector<std::string> ids;
        for (const auto& result : viewModel().results()) {
            ids.push_back(result.sessionID);
        }
        return ids;
    }
    bool listedHas(const std::string& id) {
        const auto ids = listed();
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    }
    std::string stored(const std::string& sql) {
        SQLiteConnection archive(home.databasePath(), SQLiteConnection::OpenMode::readOnly);
        const auto values = testing::textColumn(archive, sql);
        return values.empty() ? "<none>" : values.front();
    }

    // Destruction runs from the last member up: the model goes first, while the preferences it
    // points to, the environment values and the home still exist.
    testing::FixtureHome home;
    Preferences preferences;
    std::filesystem::path codexRecord;
    testing::ScopedEnvironment codexPath;
    testing::ScopedEnvironment record;
    std::shared_ptr<testing::AnsweringDialogs> dialogs = std::make_shared<testing::AnsweringDialogs>();
    std::shared_ptr<testing::RecordingResumer> terminal = std::make_shared<testing::RecordingResumer>();
    std::unique_ptr<AppModel> model;
};

TEST_F(KeyboardOnlyUseTest, TypeMoveOpenResumeArchiveFindUnarchiveAndDelete) {
    // Type a query: only the matching session stays listed.
    type("rounding");
    EXPECT_EQ(viewModel().query(), "rounding");
    ASSERT_TRUE(processEventsUntil([&] { return viewModel().results().size() == 1; }));
    // Kept for the last part of the test, which deletes this session.
    const std::string codexSession = viewModel().results().front().sessionID;
    EXPECT_EQ(viewModel().results().front().source, SourceKind::codex);

    // Empty the field again and move down the full list; the transcript follows the selection.
    key(Qt::Key_A, Qt::ControlModifier);
    key(Qt::Key_Backspace);
    ASSERT_TRUE(processEventsUntil([&] { return viewModel().results().size() == 4; }));
    const auto all = listed();
    EXPECT_EQ(viewModel().selectedSessionID(), codexSession) << "the selection outlives the search";
    // From whichever of the four rows the selection is on, at most three Ups reach the first; the
    // remaining ones count on the selection staying there.
    for (int step = 0; step < 4; ++step) {
        key(Qt::Key_Up);
    }
    EXPECT_EQ(viewModel().selectedSessionID(), all[0]);
    // From row 0 the keys lead to 1, to 2 and back to 1, so `all[1]` is expected and both
    // directions are used.
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    key(Qt::Key_Up);
    const std::string second = all[1];
    EXPECT_EQ(viewModel().selectedSessionID(), second);
    auto* transcript = static_cast<TranscriptPane*>(view()->detailPane());
    ASSERT_NE(transcript, nullptr);
    ASSERT_TRUE(processEventsUntil([&] { return testing::shownSession(transcript->model()) == second; }));

    // Return opens it in its own window; Ctrl+Return resumes it in the (fake) terminal.
    key(Qt::Key_Return);
    ASSERT_NE(model->mainWindow()->sessionWindow(), nullptr);
    EXPECT_EQ(model->mainWindow()->sessionWindow()->viewer().model().sessionID(), second);
    // The new session window may have taken the activation and the focus. Ctrl+Return has to
    // arrive in the main window's search field, so both are brought back first.
    model->mainWindow()->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(model->mainWindow()->window()));
    view()->searchField()->setFocus();
    key(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(processEventsUntil([&] { return !terminal->resumed.empty(); }));
    EXPECT_EQ(terminal->resumed, std::vector<std::string>{second});

    // Archive it from the row menu: gone from the active list, marked in the archive.
    menuItem(1);
    ASSERT_TRUE(processEventsUntil([&] { return viewModel().results().size() == 3; }));
    EXPECT_FALSE(listedHas(second));
    EXPECT_NE(stored("SELECT archived_at FROM sessions WHERE id='" + second + "'"), "");
    // Archiving takes a session off the active list but not out of the statistics: three are
    // listed, yet the count is four.
    ASSERT_TRUE(processEventsUntil([&] { return model->statistics().sessionCount == 4; }))
        << "statistics reloaded after the change";

    // Find it in the archived list.
    tabTo(view()->listSwitch());
    // The filter is expected to change within the key event itself; the list follows from a
    // search, so it is awaited.
    key(Qt::Key_Space);
    EXPECT_EQ(viewModel().lifecycle(), SessionLifecycleFilter::archived);
    ASSERT_TRUE(processEventsUntil([&] { return listed() == std::vector<std::string>{second}; }));
    tabTo(view()->searchField());
    // The query is the first eight characters of the ID, so this also covers finding a session by
    // the start of its ID.
    type(second.substr(0, 8).c_str());
    ASSERT_TRUE(processEventsUntil([&] { return viewModel().query() == second.substr(0, 8) && listedHas(second); }));

    // Unarchive it: the archived list empties and the session is active again.
    menuItem(1);
    ASSERT_TRUE(processEventsUntil([&] { return viewModel().results().empty(); }));
    EXPECT_EQ(stored("SELECT COALESCE(archived_at, 'null') FROM sessions WHERE id='" + second + "'"), "null");
    tabTo(view()->listSwitch());
    key(Qt::Key_Space);
    ASSERT_TRUE(processEventsUntil([&] { return viewModel().results().size() == 4; }));

    // Delete the Codex session through the fake codex tool, after the confirmation.
    tabTo(view()->searchField());
    type("rounding");
    ASSERT_TRUE(processEventsUntil([&] { return listed() == std::vector<std::string>{codexSession}; }));
    menuItem(2);
    ASSERT_TRUE(processEventsUntil([&] { return viewModel().results().empty(); }));
    // The size is asserted before the first entry is read; it also shows that the delete asked
    // once.
    ASSERT_EQ(dialogs->confirmations.size(), 1u);
    EXPECT_EQ(dialogs->confirmations[0].title, "Delete session permanently?");
    EXPECT_TRUE(dialogs->alerts.empty()) << (dialogs->alerts.empty() ? "" : dialogs->alerts[0].message);
    // The session's row is gone, and one tombstone for its source is left.
    EXPECT_EQ(stored("SELECT COUNT(*) FROM sessions WHERE id='" + codexSession + "'"), "0");
    EXPECT_EQ(stored("SELECT COUNT(*) FROM session_tombstones WHERE source='codex'"), "1");
    const std::string call = testing::readFile(codexRecord);
    // The record starts with the program's name on its own line. Searching with a newline on both
    // sides matches a whole line, so a longer argument that merely contains `delete` would not
    // pass.
    EXPECT_TRUE(call.starts_with("codex\n")) << call;
    EXPECT_NE(call.find("\ndelete\n"), std::string::npos) << call;
    EXPECT_NE(call.find("\n--force\n"), std::string::npos) << call;
}

TEST_F(KeyboardOnlyUseTest, AFailingDeleteCommandEndsInTheAlertWithTheToolsOutputAsPlainText) {
    // Both values last to the end of this test, so they are set before the menu launches the tool.
    // The non-zero status is what makes the deletion fail.
    testing::ScopedEnvironment status("FAKE_AGENT_STATUS", "3");
    testing::ScopedEnvironment output("FAKE_AGENT_OUTPUT", "<b>refused</b>");
    type("rounding");
    ASSERT_TRUE(processEventsUntil([&] { return viewModel().results().size() == 1; }));
    menuItem(2);
    ASSERT_TRUE(processEventsUntil([&] { return !dialogs->alerts.empty(); }));
    EXPECT_EQ(dialogs->alerts[0].title, "Session operation failed");
    // The output is looked for with its tags exactly as set above; an escaped form would not
    // match.
    EXPECT_NE(dialogs->alerts[0].message.find("<b>refused</b>"), std::string::npos) << dialogs->alerts[0].message;
    EXPECT_EQ(viewModel().results().size(), 1u) << "searched again: still listed";
}

}  // namespace
}  // namespace vellowstrand
