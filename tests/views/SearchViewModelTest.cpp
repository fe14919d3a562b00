/*
 * Tests of the search view model's timing, ordering and selection rules, run on a virtual clock so
 * that delays are exact and nothing sleeps. Setters on the model schedule searches, advancing the
 * clock passes them to a scripted provider, and the test then answers a recorded call by its
 * index. Call 0 is the search the model schedules on construction, so most tests answer it first
 * and count from 1. The detail selection revision is compared before and after a step to see
 * whether the transcript would be asked to load again.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/VirtualScheduler.hpp"
#include "views/SearchViewModel.hpp"

namespace vellowstrand {
namespace {

using namespace std::chrono_literals;
using testing::VirtualScheduler;

// Records every search and answers it only when the test says so, in any order.
class ScriptedSearch : public SearchProvider {
public:
    struct Call {
        std::string query;
        std::optional<SourceKind> source;
        SessionLifecycleFilter lifecycle;
        std::chrono::nanoseconds at;
        Completion<std::vector<SearchResult>> done;
    };

    // The clock is kept by reference and must outlive this provider; it is read at each search to
    // stamp the call with virtual time.
    explicit ScriptedSearch(const VirtualScheduler& clock) : clock_(clock) {}

    void search(std::string query, std::optional<SourceKind> source, SessionLifecycleFilter lifecycle,
                Completion<std::vector<SearchResult>> done) override {
        calls.push_back({std::move(query), source, lifecycle, clock_.now(), std::move(done)});
    }

    // Only the session ID is filled in, so two answers with the same IDs in the same order hold
    // equal results. The refresh test depends on that.
    void answer(size_t call, const std::vector<std::string>& sessionIDs) {
        std::vector<SearchResult> results;
        for (const auto& id : sessionIDs) {
            SearchResult result;
            result.sessionID = id;
            results.push_back(result);
        }
        // The completion stays in the recorded call, so one call can be completed more than once,
        // and calls can be completed out of order.
        calls.at(call).done(Outcome<std::vector<SearchResult>>::success(std::move(results)));
        QCoreApplication::processEvents();
    }

    void fail(size_t call, const std::string& description) {
        calls.at(call).done(Outcome<std::vector<SearchResult>>::failure(
            std::make_exception_ptr(std::runtime_error(description))));
        QCoreApplication::processEvents();
    }

    std::vector<Call> calls;

private:
    const VirtualScheduler& clock_;
};

class SearchViewModelTest : public ::testing::Test {
protected:
    // The model with its first search (empty query) answered by `ids`.
    void answerFirstSearch(const std::vector<std::string>& ids) {
        // A zero step is enough, since the first search is due at once but still waits for the
        // scheduler. A failed ASSERT below leaves only this helper; the calling test carries on.
        scheduler.advance(0ns);
        ASSERT_EQ(search.calls.size(), 1u);
        search.answer(0, ids);
    }

    std::vector<std::string> listed() const {
        std::vector<std::string> ids;
        for (const auto& result : model.results()) {
            ids.push_back(result.sessionID);
        }
        return ids;
    }

    // Declared first because the provider and the model are built from it; members are destroyed
    // in reverse order, so the clock outlives both.
    VirtualScheduler scheduler;
    ScriptedSearch search{scheduler};
    SearchViewModel model{search, scheduler};
};

// Nothing is searched inside the constructor, which leaves the caller a chance to finish its
// setup. The first answer selects row one and raises the revision from 0 to 1.
TEST_F(SearchViewModelTest, FirstSearchRunsAtOnceAndSelectsTheFirstResult) {
    EXPECT_TRUE(search.calls.empty()) << "the first search waits for the next turn";
    answerFirstSearch({"a", "b"});
    const auto& call = search.calls[0];
    EXPECT_EQ(call.query, "");
    EXPECT_EQ(call.source, std::nullopt);
    EXPECT_EQ(call.lifecycle, SessionLifecycleFilter::active);
    EXPECT_EQ(listed(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(model.selectedSessionID(), "a");
    EXPECT_EQ(model.detailSelectionRevision(), 1);
}

TEST_F(SearchViewModelTest, TypingBurstMakesOneSearchForTheLastText75msAfterTheLastKey) {
    answerFirstSearch({});
    model.setQuery("t");
    scheduler.advance(20ms);
    model.setQuery("th");
    scheduler.advance(20ms);
    model.setQuery("the");
    // The keys fall at 0, 20 and 40 ms, and each restarts the wait. This step reaches 114 ms, one
    // short of 40 + 75 = 115, so only the first search has run.
    scheduler.advance(74ms);
    EXPECT_EQ(search.calls.size(), 1u);
    scheduler.advance(1ms);
    ASSERT_EQ(search.calls.size(), 2u);
    EXPECT_EQ(search.calls[1].query, "the");
    EXPECT_EQ(search.calls[1].at, 40ms + 75ms);
}

TEST_F(SearchViewModelTest, ChoosingASourceReplacesAWaitingSearchAndSearchesAtOnce) {
    answerFirstSearch({});
    model.setQuery("cache");
    scheduler.advance(10ms);
    model.setSelectedSource(SourceKind::codex);
    scheduler.advance(0ns);
    ASSERT_EQ(search.calls.size(), 2u);
    EXPECT_EQ(search.calls[1].query, "cache");
    EXPECT_EQ(search.calls[1].source, SourceKind::codex);
    // The replaced typing search would have been due at 75 ms; a whole second passes that point,
    // so a leftover would show up as a third call.
    scheduler.advance(1s);
    EXPECT_EQ(search.calls.size(), 2u) << "the typing search was replaced";
}

TEST_F(SearchViewModelTest, ANewerAnswerWinsOverASlowerOlderOneAndTheOlderIsDroppedEvenAsAnError) {
    answerFirstSearch({"a"});
    model.setQuery("old");
    scheduler.advance(75ms);
    model.setQuery("new");
    scheduler.advance(75ms);
    ASSERT_EQ(search.calls.size(), 3u);
    // Call 1 asked for "old" at 75 ms and call 2 for "new" at 150 ms; the later one is answered
    // first.
    search.answer(2, {"n"});
    const int revision = model.detailSelectionRevision();
    search.answer(1, {"o"});
    // The same outdated call is completed again, now as a failure, to show that neither kind of
    // late answer reaches the list, the error or the revision.
    search.fail(1, "superseded");
    EXPECT_EQ(listed(), (std::vector<std::string>{"n"}));
    EXPECT_EQ(model.errorMessage(), std::nullopt);
    EXPECT_EQ(model.detailSelectionRevision(), revision);
}

// The selection to restore is the one held when the search was scheduled, looked up in the new
// answer. If it is missing, the first row is taken, and an empty answer leaves no selection. In
// the last case b is selected at scheduling and c while the search runs, and the answer brings
// back b.
TEST_F(SearchViewModelTest, SelectionIsKeptFromWhenTheSearchWasScheduled) {
    struct Case {
        const char* name;
        std::optional<std::string> selectedBefore;
        std::optional<std::string> selectedWhileRunning;
        std::vector<std::string> answer;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"still listed", "b", std::nullopt, {"a", "b"}, "b"},
        {"no longer listed", "z", std::nullopt, {"a", "b"}, "a"},
        {"empty answer", "a", std::nullopt, {}, std::nullopt},
        {"user moved meanwhile", "b", "c", {"a", "b", "c"}, "b"},
    };
    for (const auto& c : cases) {
        // Each case gets its own clock, provider and model, so the call indices 0 and 1 hold for
        // each and no selection carries over.
        VirtualScheduler clock;
        ScriptedSearch provider(clock);
        SearchViewModel viewModel(provider, clock);
        clock.advance(0ns);
        provider.answer(0, {"a", "b", "c"});
        viewModel.setSelectedSessionID(c.selectedBefore);
        viewModel.scheduleSearch(0ns);
        clock.advance(0ns);
        if (c.selectedWhileRunning) {
            viewModel.setSelectedSessionID(c.selectedWhileRunning);
        }
        // Read after the user's move, so the step of one belongs to the answer alone. It is
        // counted even where the selected ID stays the same, as in the first case.
        const int revision = viewModel.detailSelectionRevision();
        provider.answer(1, c.answer);
        EXPECT_EQ(viewModel.selectedSessionID(), c.expected) << c.name;
        EXPECT_EQ(viewModel.detailSelectionRevision(), revision + 1) << c.name;
    }
}

// The archive changed under the list: an equal answer leaves the list and the transcript alone;
// another is shown with the selection kept; a search the user started is never made quiet.
TEST_F(SearchViewModelTest, ARefreshShowsOnlyAnAnswerThatDiffers) {
    answerFirstSearch({"a", "b"});
    model.setSelectedSessionID("b");
    // Created after the first answer, so the count covers only what the refreshes and the typed
    // search publish.
    QSignalSpy published(&model, &SearchViewModel::resultsChanged);
    const int revision = model.detailSelectionRevision();

    model.refreshResults();
    scheduler.advance(0ns);
    search.answer(1, {"a", "b"});
    EXPECT_EQ(published.count(), 0);
    EXPECT_EQ(model.detailSelectionRevision(), revision);

    model.refreshResults();
    scheduler.advance(0ns);
    // The new row c comes first, yet b stays selected although it moved from the second row to the
    // third.
    search.answer(2, {"c", "a", "b"});
    EXPECT_EQ(published.count(), 1);
    EXPECT_EQ(listed(), (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(model.selectedSessionID(), "b");

    model.setQuery("word");
    // The refresh comes while the typed search still waits. A zero step then runs one search with
    // the typed text, and its answer is published although it equals the list shown.
    model.refreshResults();
    scheduler.advance(0ns);
    search.answer(3, {"c", "a", "b"});
    EXPECT_EQ(search.calls[3].query, "word");
    EXPECT_EQ(published.count(), 2) << "the typed search is shown even when its answer is the same";
}

// A failure counts as a change of the shown selection: the first answer makes the revision 1 and
// the failure makes it 2. Since it also drops the selection, the next success has nothing to keep
// and selects its first row.
TEST_F(SearchViewModelTest, AFailedSearchEmptiesTheListAndTheNextSuccessClearsTheError) {
    answerFirstSearch({"a"});
    model.scheduleSearch(0ns);
    scheduler.advance(0ns);
    search.fail(1, "database is locked");
    EXPECT_TRUE(model.results().empty());
    EXPECT_EQ(model.selectedSessionID(), std::nullopt);
    EXPECT_EQ(model.errorMessage(), "database is locked");
    EXPECT_EQ(model.detailSelectionRevision(), 2);
    model.scheduleSearch(0ns);
    scheduler.advance(0ns);
    search.answer(2, {"b"});
    EXPECT_EQ(model.errorMessage(), std::nullopt);
    EXPECT_EQ(model.selectedSessionID(), "b");
}

// With no selection, a move starts from the first row: down goes to the second, or stays on the
// first if there is only one, and up stays on the first. A clamped move still raises the revision,
// while left, right and an empty list leave it alone.
TEST_F(SearchViewModelTest, KeyboardMovesOneRowClampedAndCountsEveryMove) {
    struct Case {
        const char* name;
        std::vector<std::string> results;
        std::optional<std::string> selected;
        MoveDirection direction;
        std::optional<std::string> expected;
        int revisionStep;
    };
    const Case cases[] = {
        {"down from nothing selects the second row", {"a", "b", "c"}, std::nullopt, MoveDirection::down, "b", 1},
        {"up from nothing selects the first row", {"a", "b", "c"}, std::nullopt, MoveDirection::up, "a", 1},
        {"down from nothing with one row", {"a"}, std::nullopt, MoveDirection::down, "a", 1},
        {"down on the last row stays", {"a", "b"}, "b", MoveDirection::down, "b", 1},
        {"up on the first row stays", {"a", "b"}, "a", MoveDirection::up, "a", 1},
        {"down moves one row", {"a", "b", "c"}, "a", MoveDirection::down, "b", 1},
        {"left does nothing", {"a", "b"}, "a", MoveDirection::left, "a", 0},
        {"right does nothing", {"a", "b"}, "a", MoveDirection::right, "a", 0},
        {"empty list does nothing", {}, std::nullopt, MoveDirection::down, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        VirtualScheduler clock;
        ScriptedSearch provider(clock);
        SearchViewModel viewModel(provider, clock);
        clock.advance(0ns);
        provider.answer(0, c.results);
        // The answer has already selected the first row, so the starting selection is set
        // explicitly, also when it is none.
        viewModel.setSelectedSessionID(c.selected);
        const int revision = viewModel.detailSelectionRevision();
        viewModel.moveSelection(c.direction);
        EXPECT_EQ(viewModel.selectedSessionID(), c.expected) << c.name;
        EXPECT_EQ(viewModel.detailSelectionRevision(), revision + c.revisionStep) << c.name;
    }
}

TEST_F(SearchViewModelTest, SwitchingListsResetsEverythingAndSearchesOnceWithTheEmptyQuery) {
    answerFirstSearch({"a"});
    model.setSelectedSource(SourceKind::geminiCLI);
    scheduler.advance(0ns);
    search.answer(1, {"a"});
    model.setQuery("cache");
    // Call 2, the typing search, runs below but is never answered, so the one step checked later
    // comes from the switch itself.
    const int revision = model.detailSelectionRevision();

    model.setLifecycle(SessionLifecycleFilter::active);
    scheduler.advance(1s);
    EXPECT_EQ(search.calls.size(), 3u) << "the same list changes nothing beyond the typing search";
    model.setQuery("cache");

    // The query, results, selection and error are cleared at once, before the new search runs. The
    // chosen source is kept, as the last call shows.
    model.setLifecycle(SessionLifecycleFilter::archived);
    EXPECT_EQ(model.query(), "");
    EXPECT_TRUE(model.results().empty());
    EXPECT_EQ(model.selectedSessionID(), std::nullopt);
    EXPECT_EQ(model.errorMessage(), std::nullopt);
    EXPECT_EQ(model.detailSelectionRevision(), revision + 1);
    // A second is far more than the 75 ms typing delay, so a typing search left waiting would make
    // a fifth call.
    scheduler.advance(1s);
    ASSERT_EQ(search.calls.size(), 4u);
    EXPECT_EQ(search.calls[3].query, "");
    EXPECT_EQ(search.calls[3].source, SourceKind::geminiCLI);
    EXPECT_EQ(search.calls[3].lifecycle, SessionLifecycleFilter::archived);
}

// The model starts with an empty query and no source, so both setters are given the value already
// held.
TEST_F(SearchViewModelTest, EverySetterNotifiesAlsoOfAnEqualValue) {
    answerFirstSearch({"a"});
    int changes = 0;
    QObject::connect(&model, &SearchViewModel::queryChanged, [&] { ++changes; });
    QObject::connect(&model, &SearchViewModel::selectedSourceChanged, [&] { ++changes; });
    model.setQuery("");
    model.setSelectedSource(std::nullopt);
    EXPECT_EQ(changes, 2);
}

}  // namespace
}  // namespace vellowstrand
