/*
 * Checks how the main window's controller places, saves and restores its frame, how the content
 * follows start-up, and how resuming from the list ends in a terminal or a session window. The
 * frame tests hand the controller an invented screen layout, so the expected numbers do not depend
 * on the real display. Stored preferences carry a frame from one controller to the next, and
 * captured log lines show which path was taken. ListResumeTest builds on the same fixture with a
 * started model and the four fixture sessions.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTimer>
#include <QTest>

#include "app/AppModel.hpp"
#include "app/MainWindowContent.hpp"
#include "app/MainWindowGeometry.hpp"
#include "app/MainWindowController.hpp"
#include "app/SearchWorkspace.hpp"
#include "app/SessionWindowController.hpp"
#include "views/SessionViewer.hpp"
#include "app/MainWindowTestSupport.hpp"
#include "support/FixtureHome.hpp"
#include "support/QtWait.hpp"
#include "ui/Preferences.hpp"
#include "views/PlaceholderView.hpp"
#include "views/SearchView.hpp"

namespace vellowstrand {
namespace {

using testing::processEventsUntil;

// A layout of one screen at scale 1.0, with index 0 as the main screen.
ScreenLayout oneScreen(QRectF visible) { return ScreenLayout{{{visible, 1.0}}, 0}; }

// Shared by the frame, start-up and resume tests. The test bodies build the model and controllers
// themselves, because the stored frame or the fixture home has to be in place before they are
// made.
class MainWindowControllerTest : public ::testing::Test {
protected:
    // `folder` is declared before `preferences`, so the directory exists when the settings path is
    // built from it and outlives the preferences.
    MainWindowControllerTest() : preferences(QString::fromStdString((folder.path() / "settings.conf").string())) {}

    // The archive at `database`; empty for the default location (a fixture home's).
    std::unique_ptr<AppModel> model(std::filesystem::path database) {
        return std::make_unique<AppModel>(AppModel::Options{
            .databasePath = std::move(database),
            .launch = false,
            .preferences = &preferences,
            .dialogs = dialogs,
            .sessionResumer = resumer,
        });
    }

    // The lambda holds its own copy of `visible`, so the controller can ask for the screens after
    // this helper has returned.
    std::unique_ptr<MainWindowController> controller(AppModel& appModel, QRectF visible) {
        return std::make_unique<MainWindowController>(
            appModel, MainWindowController::Environment{preferences, *dialogs, [visible] { return oneScreen(visible); }});
    }

    // Gives nullopt when no frame was stored, which the tests tell apart from a stored empty text.
    std::optional<QString> savedFrame() const { return preferences.text(MainWindowController::frameKey); }

    testing::TemporaryDirectory folder;
    Preferences preferences;
    std::shared_ptr<testing::AnsweringDialogs> dialogs = std::make_shared<testing::AnsweringDialogs>();
    std::shared_ptr<testing::RecordingResumer> resumer = std::make_shared<testing::RecordingResumer>();
    testing::LogCapture logs;
};

TEST_F(MainWindowControllerTest, TheFrameIsSavedOnEveryChangeAndRestoredAtTheNextStart) {
    auto appModel = model(folder.path() / "history.sqlite");
    {
        auto first = controller(*appModel, {0, 0, 1920, 1055});
        // The size is 78% of 1920 by 82% of 1055, that is 1497.6 by 865.1, rounded to 1498 by 865.
        // Centring gives x = (1920 - 1498) / 2 = 211 and y = (1055 - 865) / 2 = 95.
        EXPECT_EQ(first->window()->geometry(), QRect(211, 95, 1498, 865)) << "first run: preferred size, centred";
        EXPECT_EQ(savedFrame(), std::nullopt) << "nothing is saved before the user moves it";
        EXPECT_EQ(logs.lines("WindowLayout", "main_restored"),
                  std::vector<std::string>{"main_restored success=false frame=0,0 1498x865 content=0,0 1498x865"});
        EXPECT_EQ(logs.lines("WindowLayout", "main_init"),
                  std::vector<std::string>{"main_init diagnostic=v1 saved=none screens=screen[0]=0,0 1920x1055 scale=1.0 "
                                           "calculated=1498x865"});

        first->window()->show();
        QApplication::processEvents();
        // Showing the window may itself leave a save pending. Flushing it first and then storing
        // an empty text gives the wait below a marker: a late save from the showing would
        // otherwise end that wait before the move and resize were saved.
        first->flushFrame();
        preferences.setText(MainWindowController::frameKey, "");
        first->window()->move(40, 60);
        first->window()->resize(1200, 700);
        ASSERT_TRUE(processEventsUntil([&] { return savedFrame() != ""; }));
        // The window's own area is kept (the frame around it is the window manager's).
        const QRect moved = first->window()->geometry();
        EXPECT_EQ(moved.size(), QSize(1200, 700));
        // The wait ends at the first text that replaces the marker. That text already holds both
        // the new position and the new size, so the two changes were merged into one save.
        EXPECT_EQ(savedFrame(), QString::fromStdString(MainWindowGeometry::frameText(moved))) << "several changes, one save";
        first->window()->resize(1100, 700);
        // No events are processed between the resize and the flush, so the new width of 1100
        // reaches the preferences through `flushFrame` and not through the delayed save.
        first->flushFrame();
        EXPECT_EQ(savedFrame(), QString::fromStdString(MainWindowGeometry::frameText(QRect(moved.topLeft(), QSize(1100, 700)))))
            << "a pending save is written at quit";
    }
    // The first controller is gone by now, so this one can learn the size just from the stored
    // text. At 1100x700 it is not the old fixed size, and no migration is logged.
    auto second = controller(*appModel, {0, 0, 1920, 1055});
    EXPECT_EQ(second->window()->geometry().size(), QSize(1100, 700));
    EXPECT_EQ(savedFrame(), QString::fromStdString(MainWindowGeometry::frameText(second->window()->geometry())));
    EXPECT_TRUE(logs.lines("WindowLayout", "main_migrate").empty());
    EXPECT_EQ(logs.lines("WindowLayout", "main_restored success=true").size(), 1u);
}

TEST_F(MainWindowControllerTest, ASavedFrameOfTheOldSizeMigratesAndAFirstRunFitsASmallScreen) {
    auto appModel = model(folder.path() / "history.sqlite");
    // 1280x800 is the old fixed size, which is taken as a frame to migrate rather than as the
    // user's choice.
    preferences.setText(MainWindowController::frameKey, "100 100 1280 800");
    {
        // The inner scope ends this controller before the next text is stored, so two controllers
        // do not share the key at the same time.
        auto migrated = controller(*appModel, {0, 0, 1920, 1055});
        EXPECT_EQ(migrated->window()->size(), QSize(1498, 865));
        EXPECT_EQ(logs.lines("WindowLayout", "main_migrate"),
                  std::vector<std::string>{"main_migrate from=1280x800 target=1498x865 screen=0,0 1920x1055"});
    }
    // A text that cannot be parsed counts as a first run. The preferred 1280x800 is cut to the 740
    // the screen shows, x becomes (1366 - 1280) / 2 = 43, and y is the top of the visible area,
    // 28.
    preferences.setText(MainWindowController::frameKey, "garbage");
    auto small = controller(*appModel, {0, 28, 1366, 740});
    EXPECT_EQ(small->window()->geometry(), QRect(43, 28, 1280, 740)) << "clamped to the screen and centred";
}

// The monitor the window was last on is unplugged, or the stored text holds any size at all.
TEST_F(MainWindowControllerTest, ASavedFrameIsFittedOntoACurrentScreen) {
    auto appModel = model(folder.path() / "history.sqlite");
    // The second value makes the right-hand screen, index 1, the main one.
    const ScreenLayout twoScreens{{{{0, 0, 1920, 1055}, 1.0}, {{1920, 0, 1280, 1000}, 1.0}}, 1};
    struct Case {
        const char* stored;
        QRect restored;
    };
    // The first two frames touch neither screen, so they are centred on the main one: x = 1920 +
    // (1280 - 1200) / 2 = 1960, y = (1000 - 700) / 2 = 150. The huge frame overlaps the left
    // screen most and is cut to its area. The last lies wholly on the right screen and is kept.
    const Case cases[] = {
        {"4000 200 1200 700", QRect(1960, 150, 1200, 700)},
        {"-3000 -2000 1200 700", QRect(1960, 150, 1200, 700)},
        {"100 50 40000 30000", QRect(0, 0, 1920, 1055)},
        {"2000 100 1100 700", QRect(2000, 100, 1100, 700)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        preferences.setText(MainWindowController::frameKey, c.stored);
        MainWindowController controller(*appModel,
                                        MainWindowController::Environment{preferences, *dialogs, [&] { return twoScreens; }});
        EXPECT_EQ(controller.window()->geometry(), c.restored);
        // Drawing the window as well shows that the fitted size is one a picture can be made of.
        controller.window()->show();
        EXPECT_FALSE(controller.window()->grab().isNull()) << "it paints";
    }
}

// The window manager's decorations are known once the window is on screen (the offscreen platform
// draws 2 pixels all round); then the decorated frame is fitted too, title bar included.
TEST_F(MainWindowControllerTest, AShownFrameFitsOnScreenWithItsDecorations) {
    auto appModel = model(folder.path() / "history.sqlite");
    const QRectF large(0, 0, 1920, 1080);
    const QRectF small(1920, 0, 1280, 1024);
    const ScreenLayout twoScreens{{{large, 1.0}, {small, 1.0}}, 0};
    struct Case {
        const char* stored;
        QRectF screen;
    };
    // The first two fill or exceed their screen, so the content must shrink to leave room for the
    // decorations. The third ends at y = 1200, below the screen's 1024, and at x = 3200, exactly
    // its right edge, so with 2 pixels of decoration it has to move both up and left.
    const Case cases[] = {
        {"0 0 10000 8000", large},
        {"1920 0 1280 1024", small},
        {"2000 500 1200 700", small},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        preferences.setText(MainWindowController::frameKey, c.stored);
        MainWindowController controller(*appModel,
                                        MainWindowController::Environment{preferences, *dialogs, [&] { return twoScreens; }});
        controller.show();
        QWidget& window = *controller.window();
        // The fit needs the decorations, which are known after showing, so the result is awaited
        // instead of checked at once.
        EXPECT_TRUE(processEventsUntil([&] { return c.screen.contains(QRectF(window.frameGeometry())); }))
            << MainWindowGeometry::describeRect(window.frameGeometry());
        // Without decorations the check above would hold for the bare content, and the case would
        // prove nothing about them.
        EXPECT_NE(window.frameGeometry(), window.geometry()) << "the window has decorations";
    }
}

TEST_F(MainWindowControllerTest, ContentFollowsStartUpAndShowingTwiceMakesOneWindow) {
    // The empty path given to the model leads to this home, so the home is made first and outlives
    // the model.
    testing::FixtureHome home;
    auto appModel = model({});
    appModel->showMainWindow();
    appModel->showMainWindow();
    EXPECT_EQ(logs.lines("GlobalShortcut", "show_main_window window_created").size(), 1u);
    EXPECT_EQ(logs.lines("GlobalShortcut", "show_main_window requested ready=false").size(), 2u);
    EXPECT_EQ(logs.lines("SearchPanel", "show_main_window completed visible=true").size(), 2u);
    // The same content object is kept across start-up: it shows progress until `start` has run its
    // course and then switches to the search view.
    MainWindowContent* content = appModel->mainWindow()->content();
    EXPECT_EQ(content->state(), MainContentState::progress);
    EXPECT_EQ(content->progressText(), QString::fromUtf8("Preparing local index\u2026"));

    QSignalSpy finished(appModel.get(), &AppModel::startupFinished);
    appModel->start();
    ASSERT_TRUE(processEventsUntil([&] { return finished.count() > 0; }));
    EXPECT_EQ(content->state(), MainContentState::search);
    ASSERT_NE(content->searchView(), nullptr);
}

TEST_F(MainWindowControllerTest, AFailedStartUpShowsItsError) {
    // A regular file stands where the database's folder would be, so no database can be opened
    // beneath it and start-up has to fail.
    testing::writeFile(folder.path() / "not-a-folder", "");
    auto appModel = model(folder.path() / "not-a-folder" / "history.sqlite");
    appModel->showMainWindow();
    QSignalSpy finished(appModel.get(), &AppModel::startupFinished);
    appModel->start();
    ASSERT_TRUE(processEventsUntil([&] { return finished.count() > 0; }));
    MainWindowContent* content = appModel->mainWindow()->content();
    EXPECT_EQ(content->state(), MainContentState::startupError);
    EXPECT_EQ(content->startupErrorView()->title(), "Unable to open Vellowstrand");
    EXPECT_TRUE(content->startupErrorView()->description().startsWith("Database unavailable: "));
    // With a workspace present, a failure text does not replace the search view; the error page is
    // for a start-up that gave no workspace.
    EXPECT_EQ(mainContentState(true, "Index unavailable: x"), MainContentState::search)
        << "a workspace wins over a later failure";
}

// Adds a fixture home and a started model to the base fixture, and maps each agent's source to its
// session ID so that the tests can name sessions by agent.
class ListResumeTest : public MainWindowControllerTest {
protected:
    void SetUp() override {
        appModel = model({});
        appModel->showMainWindow();
        QSignalSpy finished(appModel.get(), &AppModel::startupFinished);
        appModel->start();
        ASSERT_TRUE(processEventsUntil([&] { return finished.count() > 0; }));
        SearchViewModel& search = appModel->searchWorkspace()->viewModel();
        // The search is scheduled again at each check, because one made before the indexing is
        // done would list fewer than four sessions and nothing here would repeat it.
        ASSERT_TRUE(processEventsUntil([&] {
            search.scheduleSearch(std::chrono::nanoseconds::zero());
            return search.results().size() == 4;
        }));
        for (const SearchResult& result : search.results()) {
            ids[result.source] = result.sessionID;
        }
    }

    // Resumes from the list and waits for the outcome: a session window, or a resume.
    void resume(const std::string& sessionID) {
        // Both values are taken before the call, so an outcome that arrives during it is noticed
        // too. Comparing window pointers works because an earlier session window stays open, so a
        // new one cannot have its address.
        const size_t resumed = resumer->resumed.size();
        SessionWindowController* before = appModel->mainWindow()->sessionWindow();
        appModel->mainWindow()->resumeSession(sessionID);
        ASSERT_TRUE(processEventsUntil([&] {
            return resumer->resumed.size() > resumed || appModel->mainWindow()->sessionWindow() != before;
        }));
    }

    // The home precedes the model, so the model is destroyed first; the base fixture's preferences
    // and dialogs outlive both.
    testing::FixtureHome home;
    std::unique_ptr<AppModel> appModel;
    std::map<SourceKind, std::string> ids;
};

TEST_F(ListResumeTest, ResumeFallsBackToTheSessionWindowAndLogsOnlyAFailedLaunch) {
    resume(ids[SourceKind::codex]);
    EXPECT_EQ(resumer->resumed, std::vector<std::string>{ids[SourceKind::codex]});
    EXPECT_EQ(appModel->mainWindow()->sessionWindow(), nullptr);

    // A session that cannot be resumed is an ordinary outcome: its window opens and nothing is
    // logged under `Resume`. An unknown ID takes the same path.
    resumer->resumable = false;
    resume(ids[SourceKind::geminiCLI]);
    ASSERT_NE(appModel->mainWindow()->sessionWindow(), nullptr);
    EXPECT_EQ(appModel->mainWindow()->sessionWindow()->viewer().model().sessionID(), ids[SourceKind::geminiCLI]);
    EXPECT_TRUE(logs.lines("Resume").empty());

    resume("no-such-session");
    EXPECT_EQ(appModel->mainWindow()->sessionWindow()->viewer().model().sessionID(), "no-such-session");
    EXPECT_TRUE(logs.lines("Resume").empty());

    // Here the session is resumable but the launch itself fails. That alone writes the log line,
    // and the session window opens as the fallback.
    resumer->resumable = true;
    resumer->failLaunch = true;
    resume(ids[SourceKind::claudeCode]);
    EXPECT_EQ(logs.lines("Resume"), std::vector<std::string>{"launch_failed source=search"});
    EXPECT_EQ(appModel->mainWindow()->sessionWindow()->viewer().model().sessionID(), ids[SourceKind::claudeCode]);
}

TEST_F(ListResumeTest, AnEarlierSessionWindowStaysOpenWhenANewerOneOpens) {
    appModel->mainWindow()->openSessionWindow(ids[SourceKind::codex]);
    // A QPointer becomes null when its object is destroyed, so it can tell whether the earlier
    // controller is still alive without keeping it alive.
    QPointer<SessionWindowController> first = appModel->mainWindow()->sessionWindow();
    appModel->mainWindow()->openSessionWindow(ids[SourceKind::openCode]);
    QApplication::processEvents();
    ASSERT_FALSE(first.isNull());
    EXPECT_TRUE(first->window().isVisible());
    // `sessionWindow` gives the newest one; the earlier window remains on screen without being
    // reachable through it.
    EXPECT_NE(appModel->mainWindow()->sessionWindow(), first.data());
    EXPECT_EQ(appModel->mainWindow()->sessionWindow()->viewer().model().sessionID(), ids[SourceKind::openCode]);
    SessionDetailModel& transcript = appModel->mainWindow()->sessionWindow()->viewer().model();
    ASSERT_TRUE(processEventsUntil([&] { return testing::shownSession(transcript) == ids[SourceKind::openCode]; }));
    // Closed from the event loop, as a user's click would.
    QTimer::singleShot(0, &first->window(), [&] { first->window().close(); });
    ASSERT_TRUE(processEventsUntil([&] { return first.isNull(); })) << "closing the earlier one releases it";
}

}  // namespace
}  // namespace vellowstrand
