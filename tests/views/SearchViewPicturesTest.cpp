/*
 * Renders the search view in states that are hard to judge from properties alone: a sidebar at its
 * minimum width, an empty result list and a failed search. The fixture shows a view over listed
 * answers, each test changes the query or the answers and settles the clock, and the view is then
 * captured under a name. Layout and colour checks go with the pictures.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QSplitter>

#include "support/Pictures.hpp"
#include "views/IndicatorlessHorizontalScrollArea.hpp"
#include "views/SearchView.hpp"
#include "views/SearchViewFakes.hpp"
#include "views/SearchViewModel.hpp"

namespace vellowstrand {
namespace {

using namespace std::chrono_literals;

// The search view's placeholders and its narrowest sidebar, over scripted answers.
class SearchViewPicturesTest : public ::testing::Test {
protected:
    // The rows must be in place before the view settles, since the first search reads them then.
    // The first row has a long title and snippet to put pressure on a narrow sidebar; the last has
    // no project name.
    void SetUp() override {
        SearchResult longOne = testing::listedResult("a", SourceKind::claudeCode);
        longOne.title = "The login page times out on slow networks. Can you find where the request timeout is set?";
        longOne.projectName = "atlas";
        longOne.updatedAt = 1772892309;
        longOne.snippet = "\u2026the request timeout is set in src/http/client.ts to 5 seconds, which is too short for "
                          "slow networks; raise it and make it configurable through the settings service so that";
        SearchResult other = testing::listedResult("b", SourceKind::openCode);
        other.projectName = "harbor";
        other.updatedAt = 1772800000;
        search.results = {longOne, other, testing::listedResult("c", SourceKind::geminiCLI)};
        view = std::make_unique<SearchView>(viewModel, pane, mutator, dialogs, SearchView::Actions{});
        view->resize(1000, 640);
        view->show();
        settle();
    }

    void settle(std::chrono::nanoseconds step = 0ns) { testing::settle(scheduler, step); }

    testing::VirtualScheduler scheduler;
    testing::ListedSearch search;
    SearchViewModel viewModel{search, scheduler};
    testing::HeldMutator mutator;
    testing::HeldDialogs dialogs;
    // The splitter takes the pane as a child widget, so Qt deletes it and the fixture must not.
    testing::RecordingDetailPane* pane = new testing::RecordingDetailPane;
    std::unique_ptr<SearchView> view;
};

TEST_F(SearchViewPicturesTest, TheNarrowestSidebarOverflowsItsChipsWithoutScrollBars) {
    viewModel.setQuery("timeout");
    settle(75ms);
    // Asking for no width at all makes the splitter fall back on the sidebar's minimum, 330, which
    // also shows that it does not collapse.
    view->splitter()->setSizes({0, 10000});
    QApplication::processEvents();
    EXPECT_EQ(view->splitter()->sizes()[0], 330);
    IndicatorlessHorizontalScrollArea* strip = view->chipStrip();
    // Without a real overflow, the hidden scroll bar checked next would prove nothing.
    EXPECT_GT(strip->widget()->width(), strip->viewport()->width()) << "the chips overflow";
    EXPECT_FALSE(strip->horizontalScrollBar()->isVisible());
    testing::picture(*view, "search-narrowest-sidebar");
}

TEST_F(SearchViewPicturesTest, PlaceholdersForNoResultsAndAFailedSearch) {
    search.results.clear();
    viewModel.setQuery("heliotrope");
    settle(75ms);
    // A picture in one flat colour cannot pass this bound, so it catches a placeholder that was
    // not painted.
    EXPECT_GT(testing::colourCount(testing::picture(*view, "search-no-results")), 8);
    search.failure = "database disk image is malformed";
    // Scheduled without delay, so the zero step below is enough, unlike the 75 ms after a changed
    // query.
    viewModel.scheduleSearch(0ns);
    settle();
    EXPECT_GT(testing::colourCount(testing::picture(*view, "search-unavailable")), 8);
}

}  // namespace
}  // namespace vellowstrand
