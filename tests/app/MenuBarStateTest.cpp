/*
 * Builds menu bar states from four source overviews, statistics and a readiness flag, and compares
 * the texts and flags derived from them. The queries are synchronous, so these tests need neither
 * a widget nor an event loop. Times are passed in as plain seconds, which keeps the update text
 * independent of the real clock. The tables name each case in the failure message, so a broken row
 * can be found without a debugger.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/MenuBarState.hpp"

namespace vellowstrand {
namespace {

using State = SourceIndexState;

// The four agent sources in the model's order, in the given states.
std::vector<SourceOverview> sources(State claude, State codex, State gemini, State openCode) {
    // Sessions stay at zero and no error text is set, so only the source states can influence the
    // results.
    return {{SourceKind::claudeCode, claude, 0, std::nullopt},
            {SourceKind::codex, codex, 0, std::nullopt},
            {SourceKind::geminiCLI, gemini, 0, std::nullopt},
            {SourceKind::openCode, openCode, 0, std::nullopt}};
}

TEST(MenuBarStateTest, TheHeaderFollowsDegradedThenIndexingThenReadiness) {
    struct Case {
        const char* name;
        std::vector<SourceOverview> overviews;
        bool isReady;
        MenuBarStatus status;
        const char* title;
        const char* readyCount;
    };
    // The rows overlap on purpose to pin the precedence. A degraded source wins over an indexing
    // one, and also over a model that is not ready yet. Readiness comes from the flag, not from
    // the sources: four checking sources with the flag set are "Ready" at 0/4, while four ready
    // ones without it are still preparing at 4/4. A source that is not detected lowers the count
    // but raises no alarm.
    const Case cases[] = {
        {"nothing loaded yet", sources(State::checking, State::checking, State::checking, State::checking), false,
         MenuBarStatus::preparing, "Preparing local index", "0/4"},
        {"ready while every source still checks", sources(State::checking, State::checking, State::checking, State::checking),
         true, MenuBarStatus::ready, "Ready", "0/4"},
        {"one degraded, one indexing", sources(State::degraded, State::indexing, State::ready, State::ready), true,
         MenuBarStatus::degraded, "Some sources need attention", "2/4"},
        {"degraded before start-up ends", sources(State::ready, State::ready, State::ready, State::degraded), false,
         MenuBarStatus::degraded, "Some sources need attention", "3/4"},
        {"indexing", sources(State::indexing, State::ready, State::ready, State::notDetected), true,
         MenuBarStatus::indexing, "Indexing", "2/4"},
        {"all ready, model not ready", sources(State::ready, State::ready, State::ready, State::ready), false,
         MenuBarStatus::preparing, "Preparing local index", "4/4"},
        {"one not detected", sources(State::ready, State::ready, State::ready, State::notDetected), true,
         MenuBarStatus::ready, "Ready", "3/4"},
    };
    for (const Case& c : cases) {
        const MenuBarState state{c.overviews, {}, c.isReady};
        EXPECT_EQ(state.status(), c.status) << c.name;
        EXPECT_EQ(state.statusTitle(), c.title) << c.name;
        EXPECT_EQ(state.readyCountText(), c.readyCount) << c.name;
    }
}

TEST(MenuBarStateTest, TheIconIsLabelledForAttentionWhileASourceIsDegraded) {
    // The readiness flag is false throughout, so this also shows that a model still preparing does
    // not change the label.
    for (State state : {State::checking, State::indexing, State::ready, State::notDetected}) {
        const MenuBarState calm{sources(state, state, state, state), {}, false};
        EXPECT_EQ(calm.accessibilityLabel(), "Vellowstrand");
    }
    const MenuBarState attention{sources(State::ready, State::ready, State::degraded, State::indexing), {}, false};
    EXPECT_EQ(attention.accessibilityLabel(), "Vellowstrand \u2014 some sources need attention");
}

TEST(MenuBarStateTest, UpdatedTextAppearsOnlyOnceSomethingWasIndexed) {
    MenuBarState state;
    // A default state has no index time, and that gives no text at all instead of an age counted
    // from zero.
    EXPECT_EQ(state.updatedText(1'000'000), std::nullopt);
    // 125 seconds are two whole minutes and five seconds; the remainder is dropped, not rounded.
    state.statistics.lastIndexedAt = 1'000'000 - 125;
    EXPECT_EQ(state.updatedText(1'000'000), "Updated 2 minutes ago");
    // A clock set back shows no negative time.
    EXPECT_EQ(state.updatedText(1'000'000 - 200), "Updated 0 seconds ago");
}

TEST(MenuBarStateTest, ElapsedTimeIsSaidInTheLargestWholeUnit) {
    // Pairs on either side of a boundary show where each unit takes over. Months count as 30 days
    // and years as 365, so 29 days are 4 weeks, 364 days are 12 months and 800 days are 2 years.
    // One of a unit is singular, zero is plural.
    const struct {
        std::int64_t seconds;
        const char* words;
    } cases[] = {
        {0, "0 seconds"},         {1, "1 second"},        {59, "59 seconds"},       {60, "1 minute"},
        {3599, "59 minutes"},     {3600, "1 hour"},       {86399, "23 hours"},      {86400, "1 day"},
        {7 * 86400, "1 week"},    {29 * 86400, "4 weeks"}, {30 * 86400, "1 month"}, {364 * 86400, "12 months"},
        {365 * 86400, "1 year"},  {800 * 86400, "2 years"}, {-5, "0 seconds"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(elapsedWords(c.seconds), c.words) << c.seconds;
    }
}

TEST(MenuBarStateTest, DividersSeparateTheRowsAndNoneFollowsTheLast) {
    const MenuBarState state{sources(State::ready, State::ready, State::ready, State::ready), {}, true};
    std::vector<bool> dividers;
    for (std::size_t index = 0; index < state.overviews.size(); ++index) {
        dividers.push_back(state.dividerFollowsRow(index));
    }
    EXPECT_EQ(dividers, (std::vector<bool>{true, true, true, false}));
    // With no rows, an unsigned size minus one would wrap round to a huge index, so the empty list
    // needs its own check.
    EXPECT_FALSE(MenuBarState{}.dividerFollowsRow(0));
}

}  // namespace
}  // namespace vellowstrand
