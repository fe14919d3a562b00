/*
 * Draws the main window in its progress, start-up error, results and archived-list states, and
 * checks that a picture has more than a few colours. A test makes a model, starts it where the
 * state needs it, waits for the content to settle and then takes the picture; without those waits
 * it could show an earlier state.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>

#include "app/AppModel.hpp"
#include "app/MainWindowContent.hpp"
#include "app/MainWindowController.hpp"
#include "app/MainWindowTestSupport.hpp"
#include "app/SearchWorkspace.hpp"
#include "support/FixtureHome.hpp"
#include "support/Pictures.hpp"
#include "support/QtWait.hpp"
#include "ui/Preferences.hpp"
#include "views/SearchView.hpp"
#include "views/TranscriptPane.hpp"

namespace vellowstrand {
namespace {

using testing::processEventsUntil;

// The main window's states as a person sees them, drawn offscreen at its first-run size.
class MainWindowPicturesTest : public ::testing::Test {
protected:
    // The settings file lies inside `home`, so `home` has to be declared before `preferences`.
    MainWindowPicturesTest() : preferences(QString::fromStdString((home.path() / "settings.conf").string())) {}

    // Shows the window but does not start the model, so the content stays on its progress page
    // until `startAndWait`. An empty path uses the fixture home's database.
    void makeModel(std::filesystem::path database = {}) {
        model = std::make_unique<AppModel>(AppModel::Options{.databasePath = std::move(database),
                                                             .launch = false,
                                                             .preferences = &preferences,
                                                             .dialogs = std::make_shared<testing::AnsweringDialogs>(),
                                                             .sessionResumer = {},
                                                             .hotKeyBackend = {}});
        model->showMainWindow();
        model->mainWindow()->window()->resize(1280, 800);
    }

    void startAndWait() {
        // Made before `start`, since the spy does not see signals sent earlier.
        QSignalSpy finished(model.get(), &AppModel::startupFinished);
        model->start();
        ASSERT_TRUE(processEventsUntil([&] { return finished.count() > 0; }));
    }

    // Pending events are handled first, so that layout and content changes are in the picture.
    // More than 8 colours rules out a blank window; it does not compare the picture with a stored
    // one.
    QImage picture(const std::string& name) {
        QApplication::processEvents();
        const QImage image = testing::picture(*model->mainWindow()->window(), name);
        EXPECT_GT(testing::colourCount(image), 8) << name;
        return image;
    }

    testing::FixtureHome home;
    Preferences preferences;
    std::unique_ptr<AppModel> model;
};

TEST_F(MainWindowPicturesTest, ProgressAndStartUpError) {
    makeModel();
    picture("main-progress");
    testing::writeFile(home.path() / "not-a-folder", "");
    // Assigning a new model would build it while the old one still existed. The reset ends the old
    // model and its window first.
    model.reset();
    makeModel(home.path() / "not-a-folder" / "history.sqlite");
    startAndWait();
    ASSERT_EQ(model->mainWindow()->content()->state(), MainContentState::startupError);
    picture("main-startup-error");
}

TEST_F(MainWindowPicturesTest, ResultsWithTheirTranscriptAndTheArchivedList) {
    makeModel();
    startAndWait();
    SearchViewModel& search = model->searchWorkspace()->viewModel();
    // The search below is scheduled once, so the four sessions must be indexed before it.
    ASSERT_TRUE(processEventsUntil([&] { return model->statistics().sessionCount == 4; }));
    search.scheduleSearch(std::chrono::nanoseconds::zero());
    ASSERT_TRUE(processEventsUntil([&] { return search.results().size() == 4; }));
    // The transcript loads after the selection changes; the wait keeps the picture from showing an
    // empty or earlier pane.
    search.moveSelection(MoveDirection::down);
    auto* transcript = static_cast<TranscriptPane*>(model->mainWindow()->content()->searchView()->detailPane());
    ASSERT_TRUE(processEventsUntil([&] { return testing::shownSession(transcript->model()) == search.selectedSessionID(); }));
    picture("main-results-selected");

    // Copied now, because changing the list can change the selection.
    const std::string archived = *search.selectedSessionID();
    // `get` blocks until the archiving is done, so the search started by the next line finds the
    // session in the archive.
    model->searchWorkspace()->mutationService().archive(archived).get();
    search.setLifecycle(SessionLifecycleFilter::archived);
    ASSERT_TRUE(processEventsUntil([&] { return search.results().size() == 1; }));
    // The archived list is filled before its transcript is necessarily shown, so both are awaited.
    ASSERT_TRUE(processEventsUntil([&] { return testing::shownSession(transcript->model()) == archived; }));
    picture("main-archived-list");
}

}  // namespace
}  // namespace vellowstrand
