/*
 * Drives the real search view with simulated keys and clicks and checks what reaches its
 * collaborators. Input goes from the widgets into the view model, which searches a listed provider
 * on a virtual clock; the answers come back to the list and, through the selection, to a recording
 * transcript pane. Mutations and dialogs are held, so a test sees the state before and after each
 * answer. After input that schedules a search, a test must settle the clock before it looks at the
 * results.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>
#include <QToolButton>

#include "ui/AppNotifications.hpp"
#include "ui/SubtleVerticalScroller.hpp"
#include "views/FilterChip.hpp"
#include "views/IndicatorlessHorizontalScrollArea.hpp"
#include "views/PlaceholderView.hpp"
#include "views/SearchView.hpp"
#include "views/SearchViewModel.hpp"
#include "views/SearchViewFakes.hpp"
#include "support/QtWait.hpp"

namespace vellowstrand {
namespace {

using namespace std::chrono_literals;
using testing::listedResult;
using Load = testing::RecordingDetailPane::Load;

class SearchViewTest : public ::testing::Test {
protected:
    // The archived z is left out of the active list, which therefore has the rows a, b and c. Row
    // 1 comes from Claude Code, whose sessions cannot be deleted while the source has them; the
    // menu and deletion tests use that.
    SearchViewTest() {
        search.results = {listedResult("a"), listedResult("b", SourceKind::claudeCode), listedResult("c"),
                          listedResult("z", SourceKind::geminiCLI, true)};
    }

    void SetUp() override {
        pane = new testing::RecordingDetailPane;
        // The three callbacks write into one list, so a test can check their order as well as
        // their number.
        SearchView::Actions actions{
            [this] { events.push_back("onMutation"); },
            [this](const SearchResult& result) { events.push_back("open " + result.sessionID); },
            [this](const SearchResult& result) { events.push_back("resume " + result.sessionID); },
        };
        view = std::make_unique<SearchView>(viewModel, pane, mutator, dialogs, actions);
        view->resize(1000, 640);
        view->show();
        view->activateWindow();
        // Key presses go to the application's focus widget, which exists only while a window is
        // active, so the setup stops here if activation fails.
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
        settle();
    }

    void settle(std::chrono::nanoseconds step = 0ns) { testing::settle(scheduler, step); }

    std::optional<std::string> selected() const { return viewModel.selectedSessionID(); }

    // Sending the key to whichever widget has the focus, usually the search field, also tests that
    // the view gets the keys it needs from there.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), modifiers);
    }

    testing::VirtualScheduler scheduler;
    testing::ListedSearch search;
    SearchViewModel viewModel{search, scheduler};
    testing::HeldMutator mutator;
    testing::HeldDialogs dialogs;
    testing::RecordingDetailPane* pane = nullptr;
    // Declared after the objects it is given, so it is destroyed before them.
    std::unique_ptr<SearchView> view;
    std::vector<std::string> events;
};

TEST_F(SearchViewTest, OpensOnTheFirstResultWithItsTranscriptAndTheFocusInTheField) {
    EXPECT_EQ(view->resultsList()->model()->rowCount(), 3);
    EXPECT_EQ(selected(), "a");
    ASSERT_FALSE(pane->loads.empty());
    // The first result is selected without a key press, so its transcript is asked for with no
    // delay.
    EXPECT_EQ(pane->loads.back(), (Load{"a", "block-a", 0ns}));
    EXPECT_EQ(QApplication::focusWidget(), view->searchField());
    EXPECT_EQ(view->searchField()->placeholderText(), "Search conversations");
    EXPECT_FALSE(view->clearButton()->isVisible());
    // As a widget of the splitter the pane belongs to Qt's parent tree, which is why the fixture
    // holds only a plain pointer.
    EXPECT_EQ(view->splitter()->widget(1), pane);
    EXPECT_GE(view->splitter()->sizes()[0], 330);
    EXPECT_LE(view->splitter()->sizes()[0], 410);
}

// An arrow key sets a delay of 120 ms for the next load, so that holding the key down need not
// load each row passed. The delay is used up by the next load, whatever causes it, and a click
// sets it back to zero first.
TEST_F(SearchViewTest, ArrowsMoveTheSelectionAndDelayTheTranscriptWhileAClickDoesNot) {
    press(Qt::Key_Down);
    EXPECT_EQ(selected(), "b");
    EXPECT_EQ(pane->loads.back(), (Load{"b", "block-b", 120ms}));
    press(Qt::Key_Down);
    // Only three rows are listed, so this second press from b is clamped at c.
    press(Qt::Key_Down);
    EXPECT_EQ(selected(), "c") << "the last row stays selected";
    EXPECT_EQ(pane->loads.back(), (Load{"c", "block-c", 120ms}));
    press(Qt::Key_Up);
    EXPECT_EQ(selected(), "b");

    // Left and Right reach the view only from outside the field; they leave the delay pending.
    const size_t loads = pane->loads.size();
    QTest::keyClick(view.get(), Qt::Key_Left);
    EXPECT_EQ(pane->loads.size(), loads);
    EXPECT_EQ(view->detailLoadDelay(), 120ms);
    // Left caused no load, so its delay is still waiting. This search selects b again, and its
    // load takes the 120 ms and resets the delay to zero.
    viewModel.scheduleSearch(0ns);
    settle();
    EXPECT_EQ(pane->loads.back(), (Load{"b", "block-b", 120ms})) << "a search's load waits the pending delay";
    EXPECT_EQ(view->detailLoadDelay(), 0ns);

    // Makes a delay pending once more; otherwise the zero delay of the click below would prove
    // nothing.
    QTest::keyClick(view.get(), Qt::Key_Right);
    const QRect row = view->resultsList()->visualRect(view->resultsList()->model()->index(2, 0));
    QTest::mouseClick(view->resultsList()->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    EXPECT_EQ(selected(), "c");
    EXPECT_EQ(pane->loads.back(), (Load{"c", "block-c", 0ns})) << "a click clears the pending delay";
    // The row is already selected, so the selection does not change; only the revision shows that
    // the click was acted on.
    const int revision = viewModel.detailSelectionRevision();
    QTest::mouseClick(view->resultsList()->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    EXPECT_EQ(viewModel.detailSelectionRevision(), revision + 1) << "a click on the selected row loads again";
}

TEST_F(SearchViewTest, ReturnOpensCtrlReturnResumesAndNothingWithoutASelection) {
    // Moving off the first row makes sure that the events name the current selection and not just
    // the first result.
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    press(Qt::Key_Enter, Qt::ControlModifier);
    EXPECT_EQ(events, (std::vector<std::string>{"open b", "resume b"}));

    // The pane may have been cleared before, so the test compares with this count instead of a
    // fixed number.
    const int clears = pane->clears;
    search.results.clear();
    viewModel.scheduleSearch(0ns);
    settle();
    // The empty answer has removed the selection, so Return has nothing to open and the events
    // stay at two.
    press(Qt::Key_Return);
    EXPECT_EQ(events.size(), 2u);
    EXPECT_EQ(pane->clears, clears + 1) << "no selection clears the transcript";
}

TEST_F(SearchViewTest, TypingSearchesAndTheClearButtonEmptiesTheField) {
    QTest::keyClicks(view->searchField(), "tim");
    EXPECT_EQ(viewModel.query(), "tim");
    EXPECT_TRUE(view->clearButton()->isVisible());
    settle(75ms);
    EXPECT_EQ(search.calls.back().query, "tim");
    // Taken once the typed search has run, so that the count below covers only what the clear
    // button causes.
    const size_t calls = search.calls.size();

    QTest::mouseClick(view->clearButton(), Qt::LeftButton);
    EXPECT_EQ(view->searchField()->text(), "");
    EXPECT_FALSE(view->clearButton()->isVisible());
    // Clearing goes through the same 75 ms wait as typing: nothing at 74 ms, then exactly one
    // search a millisecond later.
    settle(74ms);
    EXPECT_EQ(search.calls.size(), calls);
    settle(1ms);
    ASSERT_EQ(search.calls.size(), calls + 1) << "one search, 75 ms after the clear";
    EXPECT_EQ(search.calls.back().query, "");
}

TEST_F(SearchViewTest, ChipsFilterAndTheSwitchChangesLists) {
    const auto& chips = view->chips();
    ASSERT_EQ(chips.size(), 5u);
    EXPECT_EQ(chips[3]->accessibleName(), "Filter by Gemini CLI");
    EXPECT_TRUE(chips[0]->isChecked());
    QTest::mouseClick(chips[2], Qt::LeftButton);
    settle();
    EXPECT_EQ(viewModel.selectedSource(), SourceKind::codex);
    EXPECT_TRUE(chips[2]->isChecked());
    EXPECT_FALSE(chips[0]->isChecked());
    const size_t calls = search.calls.size();
    // An ordinary checkable button would turn itself off on this click. The chip has to stay
    // checked, and the click counts as a new request.
    QTest::mouseClick(chips[2], Qt::LeftButton);
    settle();
    EXPECT_EQ(search.calls.size(), calls + 1) << "the chosen chip searches again";
    EXPECT_TRUE(chips[2]->isChecked()) << "a second click does not toggle it off";

    // The tool tip names the list that the button leads to, not the one on show, so it changes
    // with each switch.
    EXPECT_EQ(view->listSwitch()->toolTip(), "Archived Sessions");
    QTest::mouseClick(view->listSwitch(), Qt::LeftButton);
    settle();
    EXPECT_EQ(viewModel.lifecycle(), SessionLifecycleFilter::archived);
    EXPECT_EQ(view->listSwitch()->toolTip(), "Back to Active Sessions");
    EXPECT_EQ(view->listSwitch()->accessibleName(), "Back to Active Sessions");
    EXPECT_EQ(view->searchField()->placeholderText(), "Search title, project, or session ID");
    EXPECT_EQ(search.calls.back().lifecycle, SessionLifecycleFilter::archived);
}

// At the sidebar's ideal width every chip is shown whole, the chosen one (semibold) included.
TEST_F(SearchViewTest, EveryChipIsWhollyShownAtTheIdealWidthWhicheverIsChosen) {
    // The check holds only for this width; with another starting size the loops below would test
    // something else.
    ASSERT_EQ(view->splitter()->sizes()[0], 360);
    const auto& chips = view->chips();
    auto* strip = view->findChild<IndicatorlessHorizontalScrollArea*>();
    ASSERT_NE(strip, nullptr);
    // Choosing a chip changes its font weight and so its width, which can push the ones after it.
    // All five are therefore measured again for each choice.
    for (FilterChip* chosen : chips) {
        QTest::mouseClick(chosen, Qt::LeftButton);
        settle();
        ASSERT_TRUE(chosen->isChecked());
        for (FilterChip* chip : chips) {
            // The chip's rectangle is mapped into the viewport's coordinates and must lie wholly
            // inside, so a chip cut off at the edge fails.
            const QRect shown(chip->mapTo(strip->viewport(), QPoint(0, 0)), chip->size());
            EXPECT_TRUE(strip->viewport()->rect().contains(shown))
                << chip->text().toStdString() << " with " << chosen->text().toStdString() << " chosen";
        }
    }
}

TEST_F(SearchViewTest, TheResultsListHasTheSlimScrollIndicator) {
    // The cast gives null for a plain QScrollBar, so this tells the custom scroller from the
    // default one.
    EXPECT_NE(qobject_cast<SubtleVerticalScroller*>(view->resultsList()->verticalScrollBar()), nullptr);
}

// An import adds sessions while the user reads far down the list under a query: the list searched
// again keeps the query, the selection and where it was scrolled to.
TEST_F(SearchViewTest, AListSearchedAgainKeepsQuerySelectionAndScroll) {
    // Forty more active sessions and the rows a, b and c make 43; the archived z is not counted.
    for (int n = 0; n < 40; ++n) search.results.push_back(listedResult("s" + std::to_string(n)));
    QTest::keyClicks(view->searchField(), "invoice");
    settle(75ms);
    ASSERT_EQ(view->resultsList()->model()->rowCount(), 43);
    viewModel.setSelectedSessionID("s30");
    settle();
    QScrollBar* scroll = view->resultsList()->verticalScrollBar();
    // The selection's own scroll is animated; the user scrolls once it is over.
    ASSERT_TRUE(testing::processEventsUntil([&] { return scroll->findChildren<QPropertyAnimation*>().isEmpty(); }));
    // The handle is moved away from where the selection left it, so the position to keep is the
    // user's own.
    scroll->setValue(scroll->maximum() / 2);
    QCoreApplication::processEvents();
    // At zero, a list that jumped back to the top would pass unnoticed.
    ASSERT_GT(scroll->value(), 0);
    const int scrolled = scroll->value();

    // Inserting in front moves s30 from row 33 to row 34, so keeping the selection by row number
    // would pick another session.
    search.results.insert(search.results.begin(), listedResult("new"));
    viewModel.refreshResults();
    settle();
    EXPECT_EQ(view->resultsList()->model()->rowCount(), 44);
    EXPECT_EQ(view->searchField()->text(), "invoice");
    EXPECT_EQ(search.calls.back().query, "invoice");
    EXPECT_EQ(selected(), "s30");
    EXPECT_EQ(scroll->value(), scrolled);
}

TEST_F(SearchViewTest, PlaceholdersForAFailedAndAnEmptySearch) {
    EXPECT_EQ(view->resultsArea(), view->resultsList());
    search.failure = "database disk image is malformed";
    viewModel.scheduleSearch(0ns);
    settle();
    EXPECT_EQ(view->resultsArea(), view->searchUnavailablePlaceholder());
    EXPECT_EQ(view->searchUnavailablePlaceholder()->title(), "Search unavailable");
    EXPECT_EQ(view->searchUnavailablePlaceholder()->description(), "database disk image is malformed");

    // The provider fails as long as this is set, so it has to go before an empty answer can be
    // shown.
    search.failure.reset();
    search.results.clear();
    viewModel.setQuery("there");
    settle(75ms);
    EXPECT_EQ(view->resultsArea(), view->noResultsPlaceholder());
    EXPECT_EQ(view->noResultsPlaceholder()->title(), QString::fromUtf8("No Results for \u201cthere\u201d"));
}

TEST_F(SearchViewTest, RowMenuOffersWhatTheResultAllows) {
    // The menu has the view as parent but is deleted here first, and Qt then takes it off the
    // parent's list, so it is not deleted twice.
    std::unique_ptr<QMenu> codexMenu(view->makeRowMenu(0, view.get()));
    const auto actions = codexMenu->actions();
    // The rules give two items; the separator between them makes three actions, which puts Delete
    // at index 2.
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), "Archive");
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->text(), QString::fromUtf8("Delete\u2026"));
    EXPECT_TRUE(actions[2]->isEnabled());
    EXPECT_EQ(actions[2]->toolTip(), "Permanently delete this session");

    std::unique_ptr<QMenu> claudeMenu(view->makeRowMenu(1, view.get()));
    EXPECT_FALSE(claudeMenu->actions()[2]->isEnabled());
    EXPECT_EQ(claudeMenu->actions()[2]->toolTip(), "Claude Code does not provide a safe per-session delete command.");
}

// The callback and the alert are there as soon as the failure is delivered, whereas the new search
// is only scheduled and shows up after settling. The stored error lasts as long as the alert and
// is cleared when that is dismissed.
TEST_F(SearchViewTest, AFailedArchiveSearchesAgainRefreshesThenAlertsInThatOrder) {
    std::unique_ptr<QMenu> menu(view->makeRowMenu(0, view.get()));
    menu->actions()[0]->trigger();
    ASSERT_EQ(mutator.calls.size(), 1u);
    EXPECT_EQ(mutator.calls[0].kind, SessionMutationKind::archive);
    EXPECT_EQ(mutator.calls[0].sessionID, "a");
    const size_t searches = search.calls.size();
    mutator.fail(0, "Session not found.");
    EXPECT_EQ(events, std::vector<std::string>{"onMutation"});
    ASSERT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_EQ(dialogs.alerts[0].title, "Session operation failed");
    EXPECT_EQ(dialogs.alerts[0].message, "Session not found.");
    EXPECT_EQ(dialogs.alerts[0].buttonTitle, "OK");
    EXPECT_EQ(view->mutationError(), "Session not found.");
    settle();
    EXPECT_EQ(search.calls.size(), searches + 1) << "searched again at once";
    dialogs.dismissAlert();
    EXPECT_EQ(view->mutationError(), std::nullopt);

    // Success: searched again and refreshed, no alert.
    std::unique_ptr<QMenu> again(view->makeRowMenu(0, view.get()));
    again->actions()[0]->trigger();
    // The second mutation has index 1, because the failed one stays recorded at 0.
    mutator.succeed(1);
    settle();
    EXPECT_EQ(events.size(), 2u);
    EXPECT_EQ(dialogs.alerts.size(), 1u);
    // One search for the failed archive and one for the successful one, both counted from before
    // the first answer.
    EXPECT_EQ(search.calls.size(), searches + 2);
}

// The session waits as the pending deletion while the dialog is open, and either answer clears it.
// Only a confirmed one reaches the mutator.
TEST_F(SearchViewTest, DeleteAsksFirstAndOnlyTheConfirmButtonDeletes) {
    view->requestDeletion(listedResult("c"));
    ASSERT_EQ(dialogs.confirmations.size(), 1u);
    EXPECT_EQ(dialogs.confirmations[0].title, "Delete session permanently?");
    EXPECT_TRUE(dialogs.confirmations[0].message.starts_with("This permanently deletes the session from Vellowstrand and Codex."));
    EXPECT_EQ(dialogs.confirmations[0].confirmTitle, "Delete Permanently");
    EXPECT_EQ(dialogs.confirmations[0].cancelTitle, "Cancel");
    EXPECT_EQ(view->pendingDeletion()->sessionID, "c");
    dialogs.answer(false);
    EXPECT_EQ(view->pendingDeletion(), std::nullopt);
    EXPECT_TRUE(mutator.calls.empty());

    view->requestDeletion(listedResult("c"));
    dialogs.answer(true);
    EXPECT_EQ(view->pendingDeletion(), std::nullopt);
    ASSERT_EQ(mutator.calls.size(), 1u);
    EXPECT_EQ(mutator.calls[0].kind, SessionMutationKind::deleteSession);

    view->requestDeletion(listedResult("b", SourceKind::claudeCode));
    // The two confirmations are those of c above; a Claude Code session still at its source adds
    // none.
    EXPECT_EQ(dialogs.confirmations.size(), 2u) << "a session that cannot be deleted never gets the dialog";
}

TEST_F(SearchViewTest, FocusMainSearchPutsTheFocusBackIntoTheField) {
    // The field has the focus from the start, so it is moved to a chip first; otherwise the test
    // would pass without the notification doing anything.
    view->chips()[1]->setFocus();
    ASSERT_NE(QApplication::focusWidget(), view->searchField());
    AppNotifications::shared().postFocusMainSearch();
    ASSERT_TRUE(testing::processEventsUntil([&] { return QApplication::focusWidget() == view->searchField(); }));
}

}  // namespace
}  // namespace vellowstrand
