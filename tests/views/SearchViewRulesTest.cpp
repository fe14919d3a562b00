/*
 * Checks the rules behind the search view as plain functions, without widgets, clock or event
 * loop. They turn a result, an error or a query into texts, menu items and choices, so each case
 * is one input and its expected output. The tests of the view itself cover how these values reach
 * the screen.
 */
#include <gtest/gtest.h>

#include "views/SearchViewRules.hpp"

namespace vellowstrand {
namespace {

// The defaults give an active session whose source still has it; each test overrides only the flag
// it is about.
SearchResult result(SourceKind source, bool deletedAtSource = false, bool archived = false) {
    SearchResult r;
    r.sessionID = "s";
    r.source = source;
    r.isDeletedAtSource = deletedAtSource;
    r.isArchived = archived;
    return r;
}

const std::string localCopy =
    "This permanently deletes the local Vellowstrand copy. The original source session is already unavailable. "
    "This cannot be undone.";

TEST(SearchViewRulesTest, DeleteAvailabilityAndConfirmationFollowTheSource) {
    // An absent reason means that deletion is available. The message is compared by its start, and
    // its shared ending is checked apart from that.
    struct Case {
        SourceKind source;
        bool deletedAtSource;
        std::optional<std::string> reason;
        std::string messageStart;
    };
    // Being gone at the source outranks the kind of source: a Claude Code session cannot be
    // deleted while the source has it, but once it is gone there, only the local copy remains and
    // deletion is allowed. A confirmation text exists even where deletion is unavailable.
    const Case cases[] = {
        {SourceKind::claudeCode, false, "Claude Code does not provide a safe per-session delete command.",
         "This permanently deletes the session from Vellowstrand and its original source."},
        {SourceKind::claudeCode, true, std::nullopt, localCopy},
        {SourceKind::codex, false, std::nullopt,
         "This permanently deletes the session from Vellowstrand and Codex. Codex may also delete spawned descendant"},
        {SourceKind::codex, true, std::nullopt, localCopy},
        {SourceKind::geminiCLI, false, std::nullopt,
         "This permanently deletes the session from Vellowstrand and Gemini CLI, including Gemini's associated"},
        {SourceKind::openCode, false, std::nullopt,
         "This permanently deletes the session from Vellowstrand and OpenCode. Close the OpenCode session first;"},
        {SourceKind::openCode, true, std::nullopt, localCopy},
        {SourceKind::cursorAgent, false, "This source does not provide a supported session delete command.",
         "This permanently deletes the session from Vellowstrand and its original source. This cannot be undone."},
        {SourceKind::chatgptWeb, true, std::nullopt, localCopy},
    };
    for (const auto& c : cases) {
        const SearchResult r = result(c.source, c.deletedAtSource);
        const std::string name = std::string(rawValue(c.source)) + (c.deletedAtSource ? " gone" : "");
        EXPECT_EQ(deleteUnavailableReason(r), c.reason) << name;
        EXPECT_TRUE(deleteConfirmationMessage(r).starts_with(c.messageStart)) << name << ": " << deleteConfirmationMessage(r);
        EXPECT_TRUE(deleteConfirmationMessage(r).ends_with("This cannot be undone.")) << name;

        const auto items = rowMenuItems(r);
        // An ASSERT rather than an EXPECT, because the second item is read right after it.
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(items[1].title, "Delete\u2026");
        // The menu must agree with the reason: with one, Delete is disabled and shows it as its
        // tool tip; without one, it is enabled and shows the general text.
        EXPECT_EQ(items[1].enabled, !c.reason.has_value()) << name;
        EXPECT_EQ(items[1].toolTip, c.reason.value_or("Permanently delete this session")) << name;
    }
}

TEST(SearchViewRulesTest, RowMenuOffersArchiveOrUnarchive) {
    EXPECT_EQ(rowMenuItems(result(SourceKind::codex)).front(),
              (RowMenuItem{SessionMutationKind::archive, "Archive", true, ""}));
    // The third argument marks the result as archived, which turns the first menu item into its
    // opposite.
    EXPECT_EQ(rowMenuItems(result(SourceKind::codex, false, true)).front(),
              (RowMenuItem{SessionMutationKind::unarchive, "Unarchive", true, ""}));
}

TEST(SearchViewRulesTest, SubmitAlertAndResultsArea) {
    const SearchResult selected = result(SourceKind::codex);
    // The second argument asks for resume instead of open, and makes no difference when nothing is
    // selected.
    EXPECT_EQ(submitSelection(nullptr, false), SubmitAction::none);
    EXPECT_EQ(submitSelection(nullptr, true), SubmitAction::none);
    EXPECT_EQ(submitSelection(&selected, false), SubmitAction::open);
    EXPECT_EQ(submitSelection(&selected, true), SubmitAction::resume);

    EXPECT_EQ(mutationAlertMessage("disk I/O error"), "disk I/O error");
    EXPECT_EQ(mutationAlertMessage(std::nullopt), "Unknown error");

    // An error wins even when there are rows to show; the row flag decides only between the list
    // and the empty placeholder once there is no error.
    EXPECT_EQ(resultsAreaContent("boom", true), ResultsAreaContent::searchUnavailable) << "the placeholder wins";
    EXPECT_EQ(resultsAreaContent("boom", false), ResultsAreaContent::searchUnavailable);
    EXPECT_EQ(resultsAreaContent(std::nullopt, true), ResultsAreaContent::results);
    EXPECT_EQ(resultsAreaContent(std::nullopt, false), ResultsAreaContent::noResults);
    // An empty query would leave a pair of empty quotes, so the title drops them.
    EXPECT_EQ(noResultsTitle(""), "No Results");
    EXPECT_EQ(noResultsTitle("there"), "No Results for \u201cthere\u201d");

    // The order matters as well as the names, since the tests of the view address chips by index,
    // such as 2 for Codex.
    std::vector<std::string> titles;
    for (const auto& filter : chipFilters()) {
        titles.push_back(chipTitle(filter));
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"All", "Claude Code", "Codex", "Gemini CLI", "OpenCode"}));
}

}  // namespace
}  // namespace vellowstrand
