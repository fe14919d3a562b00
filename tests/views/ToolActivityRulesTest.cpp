/*
 * Pins down the rules that turn tool invocations into chips, symbols, status labels and a list of
 * blocks to load, and those that build a session's header line. The filter tests share one
 * constant set of five invocations, while the chip test carries a state from click to click. The
 * header tests run in a fixture that fixes the process time zone, because their expected strings
 * hold clock times.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "views/SessionHeaderText.hpp"
#include "views/ToolActivityRules.hpp"

namespace vellowstrand {
namespace {

// Makes an invocation with exactly one call block, so its outcome depends on the two counts alone.
// Block ids repeat within a list, which suits tests that look at list sizes but not ones that tell
// blocks apart.
ToolInvocation invocation(std::string id, std::string name, int results, int errors) {
    ToolInvocation made{std::move(id), std::move(name), {{.id = "k", .type = ContentBlockType::toolCall}}, {}, {}};
    for (int index = 0; index < results; ++index) made.results.push_back({.id = "r", .type = ContentBlockType::toolResult});
    for (int index = 0; index < errors; ++index) made.errors.push_back({.id = "e", .type = ContentBlockType::error});
    return made;
}

// The counts are written by hand and have to agree with the list: c1 and c4 are Read, c2 and c5
// are Bash, c3 is read. c2 has both a result and an error, c5 an error only, and c3 neither.
const ToolActivitySummary activity{
    {invocation("c1", "Read", 1, 0), invocation("c2", "Bash", 1, 1), invocation("c3", "read", 0, 0),
     invocation("c4", "Read", 1, 0), invocation("c5", "Bash", 0, 1)},
    {{"Read", 2}, {"Bash", 2}, {"read", 1}}};

// Each id is followed by a space, so expected strings end in one and a filter that matches nothing
// gives an empty string.
std::string listed(const ToolActivityFilter& filter) {
    std::string ids;
    for (const auto* item : filteredInvocations(activity, filter)) ids += item->id + " ";
    return ids;
}

TEST(ToolActivityRulesTest, FiltersKeepOrderAndCompareNamesAsWritten) {
    EXPECT_EQ(listed(ToolActivityFilter::all()), "c1 c2 c3 c4 c5 ");
    EXPECT_EQ(listed(ToolActivityFilter::failed()), "c2 c5 ");
    EXPECT_EQ(listed(ToolActivityFilter::tool("Read")), "c1 c4 ");
    EXPECT_EQ(listed(ToolActivityFilter::tool("read")), "c3 ");
    // c2 counts as failed although it also has a result.
    EXPECT_EQ(failedCount(activity), 2);
}

TEST(ToolActivityRulesTest, ChipTitles) {
    EXPECT_EQ(callChipTitle(1), "1 call");
    EXPECT_EQ(callChipTitle(5), "5 calls");
    // Only one takes the singular; zero is plural.
    EXPECT_EQ(callChipTitle(0), "0 calls");
    EXPECT_EQ(failedChipTitle(1), "1 failed");
    EXPECT_EQ(toolChipTitle({"apply_patch", 3}), "3 apply_patch");
}

TEST(ToolActivityRulesTest, ChipClicksOpenSwitchAndClose) {
    struct Step {
        ToolActivityFilter chip;
        bool expanded;
        ToolActivityFilter filter;
    };
    // The steps form one sequence, so their order matters: each click starts from the state the
    // previous one left. Clicking the chip that is already open collapses the footer, and any
    // other chip opens it with that chip's filter.
    const Step steps[] = {
        {ToolActivityFilter::all(), true, ToolActivityFilter::all()},              // opens on the call chip
        {ToolActivityFilter::all(), false, ToolActivityFilter::all()},             // the same chip closes
        {ToolActivityFilter::failed(), true, ToolActivityFilter::failed()},        // the red chip opens filtered
        {ToolActivityFilter::tool("Bash"), true, ToolActivityFilter::tool("Bash")},  // switches without closing
        {ToolActivityFilter::tool("Bash"), false, ToolActivityFilter::tool("Bash")},  // closes, filter kept
    };
    ToolFooterState state;
    for (const auto& step : steps) {
        state = afterChipClick(state, step.chip);
        EXPECT_EQ(state.isExpanded, step.expanded);
        EXPECT_EQ(state.filter, step.filter);
    }
    EXPECT_FALSE(isChipSelected(state, ToolActivityFilter::tool("Bash")));  // collapsed: nothing selected
}

TEST(ToolActivityRulesTest, SymbolsIgnoreCase) {
    const std::pair<const char*, const char*> cases[] = {
        {"Bash", "wrench.and.screwdriver"}, {"SHELL", "terminal"}, {"exec", "terminal"},
        {"Ask", "questionmark.bubble"}, {"Read", "doc.text.magnifyingglass"}, {"apply_patch", "square.and.pencil"},
        {"Edit", "square.and.pencil"}, {"Grep", "magnifyingglass"}, {"WebFetch", "wrench.and.screwdriver"},
        {"", "wrench.and.screwdriver"}};
    for (const auto& [name, symbol] : cases) EXPECT_EQ(toolSymbolName(name), symbol) << name;
}

TEST(ToolActivityRulesTest, InputIsShownWithoutEscapedSlashes) {
    // Backslashes are read in pairs from the left. In \\\/x the first two form an escaped
    // backslash and stay, and the third escapes the slash and goes, giving \\/x. The fourth case
    // is not a raw string, so its text ends in a single backslash with nothing after it, which
    // must be kept.
    const std::pair<std::string, std::string> cases[] = {
        {R"({"file_path":"\/Users\/me\/a.txt"})", R"({"file_path":"/Users/me/a.txt"})"},
        {R"({"pattern":"a\\/b"})", R"({"pattern":"a\\/b"})"},  // an escaped backslash, then a slash
        {R"({"q":"tab\t and \"quote\" \\\/x"})", R"({"q":"tab\t and \"quote\" \\/x"})"},
        {"ends with \\", "ends with \\"},
        {"", ""},
    };
    for (const auto& [stored, shown] : cases) EXPECT_EQ(withUnescapedSlashes(stored), shown) << stored;
}

TEST(ToolActivityRulesTest, StatusPrefersFailureThenPending) {
    // One result and one error together still read as failed.
    EXPECT_EQ(invocationStatus(invocation("a", "x", 1, 1)), InvocationStatus::failed);
    EXPECT_EQ(invocationStatus(invocation("a", "x", 0, 0)), InvocationStatus::pending);
    EXPECT_EQ(invocationStatus(invocation("a", "x", 2, 0)), InvocationStatus::completed);
    // Compares the characters; EXPECT_EQ on C strings would compare pointers.
    EXPECT_STREQ(statusText(InvocationStatus::failed), "Failed");
}

TEST(ToolActivityRulesTest, OneFetchForCallsResultsThenErrors) {
    ToolInvocation mixed{"c1", "Bash", {{.id = "k1"}}, {{.id = "r1"}, {.id = "r2"}}, {{.id = "e1"}}};
    EXPECT_EQ(blockIDsToLoad(mixed), (std::vector<std::string>{"k1", "r1", "r2", "e1"}));
}

// Pins the time zone to UTC for each test and puts the old setting back afterwards, since TZ
// belongs to the whole process and would otherwise leak into later tests.
class SessionHeaderTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Copied into a string because the pointer from getenv may not survive the setenv below.
        // An unset variable is remembered as nullopt, so TearDown can unset it again instead of
        // leaving it empty.
        previous_ = std::getenv("TZ") ? std::optional<std::string>(std::getenv("TZ")) : std::nullopt;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override {
        if (previous_) setenv("TZ", previous_->c_str(), 1); else unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> previous_;
};

TEST_F(SessionHeaderTextTest, MetaLineJoinsWhatIsPresent) {
    struct Case {
        std::optional<std::string> project;
        std::optional<Timestamp> created, updated;
        std::string line;
    };
    // The dot is a part of its own and appears only between parts that are present. The second
    // timestamp is 91 seconds after the first, hence 14:05:09 and 14:06:40. Equal times are both
    // shown.
    const Case cases[] = {
        {"vellum", 1772892309, 1772892400, "vellum|·|Created 2026-03-07 14:05:09|·|Last active 2026-03-07 14:06:40"},
        {std::nullopt, 1772892309, 1772892309, "Created 2026-03-07 14:05:09|·|Last active 2026-03-07 14:05:09"},
        {std::nullopt, std::nullopt, 1772892309, "Last active 2026-03-07 14:05:09"},
        {"vellum", std::nullopt, std::nullopt, "vellum"},
        {std::nullopt, std::nullopt, std::nullopt, ""},
    };
    for (const auto& item : cases) {
        SessionPreview session;
        session.projectName = item.project;
        session.createdAt = item.created;
        session.updatedAt = item.updated;
        std::string line;
        for (const auto& part : sessionMetaParts(session)) line += (line.empty() ? "" : "|") + part;
        EXPECT_EQ(line, item.line);
    }
    EXPECT_FALSE(messageTimeLabel(std::nullopt).has_value());
    EXPECT_TRUE(messageTimeLabel(1772892309).has_value());
}

}  // namespace
}  // namespace vellowstrand
