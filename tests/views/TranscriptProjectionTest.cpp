/*
 * Checks how a transcript's messages become display rows and how tool blocks are grouped into
 * invocations. Small builders make blocks and messages, the code under test projects or summarises
 * them, and the describe overloads flatten the outcome to a string that is compared with the one
 * in the case. The two parameterised suites cover these stages separately: the first goes from
 * messages to rows with their activity, the second from loose blocks to one summary. Two plain
 * tests cover empty input.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "views/TranscriptProjection.hpp"

namespace vellowstrand {
namespace {

// A short text form of blocks, messages and rows, so that each case reads as one line.
PreviewBlock text(std::string id, std::string content = "words") {
    // The default content must not be blank, because blank text is treated as invisible and the
    // message would lose its row.
    return {.id = std::move(id), .type = ContentBlockType::text, .content = std::move(content)};
}
PreviewBlock code(std::string id) { return {.id = std::move(id), .type = ContentBlockType::code, .content = "x = 1"}; }
PreviewBlock tool(ContentBlockType type, std::string id, std::optional<std::string> callID,
                  std::optional<std::string> name = std::nullopt) {
    // Content stays unset, so these blocks can reach a row only through its activity. A missing
    // call id or name is passed on as nullopt, which lets cases exercise the fallbacks to the
    // block's own id and to the name Tool.
    return {.id = std::move(id), .type = type, .toolName = std::move(name), .toolCallID = std::move(callID)};
}
PreviewBlock call(std::string id, std::optional<std::string> callID, std::optional<std::string> name = std::nullopt) {
    return tool(ContentBlockType::toolCall, std::move(id), std::move(callID), std::move(name));
}
PreviewBlock result(std::string id, std::optional<std::string> callID, std::optional<std::string> name = std::nullopt) {
    return tool(ContentBlockType::toolResult, std::move(id), std::move(callID), std::move(name));
}
// Takes no name, so an invocation containing an error gets its name from its other blocks.
PreviewBlock failure(std::string id, std::optional<std::string> callID) {
    return tool(ContentBlockType::error, std::move(id), std::move(callID));
}
// Has content on purpose: when such a block is missing from a row, its type is the reason and not
// an empty text.
PreviewBlock other(ContentBlockType type, std::string id) { return {.id = std::move(id), .type = type, .content = "seen"}; }

PreviewMessage user(std::string id, std::vector<PreviewBlock> blocks) { return {std::move(id), MessageRole::user, {}, {}, std::move(blocks)}; }
PreviewMessage agent(std::string id, std::vector<PreviewBlock> blocks) { return {std::move(id), MessageRole::assistant, {}, {}, std::move(blocks)}; }
PreviewMessage toolMessage(std::string id, std::vector<PreviewBlock> blocks) { return {std::move(id), MessageRole::tool, {}, {}, std::move(blocks)}; }
PreviewMessage systemMessage(std::string id, std::vector<PreviewBlock> blocks) { return {std::move(id), MessageRole::system, {}, {}, std::move(blocks)}; }

// Writes an invocation as id:name calls/results/errors, so "c1:Read 1/1/0" is a call with its
// result and no error. The counts follow in their stored order, which makes a change of order fail
// the comparison as well.
std::string describe(const ToolActivitySummary& summary) {
    std::string out = "[";
    for (const auto& invocation : summary.invocations) {
        out += invocation.id + ":" + invocation.toolName + " " + std::to_string(invocation.calls.size()) + "/" +
               std::to_string(invocation.results.size()) + "/" + std::to_string(invocation.errors.size()) + "; ";
    }
    out += "counts";
    for (const auto& count : summary.counts) {
        out += " " + count.toolName + "=" + std::to_string(count.count);
    }
    return out + "]";
}

// Rows as "id(block ids)[activity]", joined by " | ".
std::string describe(const std::vector<TranscriptItem>& items) {
    std::string out;
    for (const auto& item : items) {
        if (!out.empty()) out += " | ";
        out += transcriptItemID(item);
        // An item is either a message row or a pending activity row. The std::get in the other
        // branch throws on a different alternative, so a new kind of row needs its own branch
        // here.
        if (const auto* message = std::get_if<TranscriptMessageItem>(&item)) {
            out += "(";
            // Lists the blocks left in the row after projection, so a hidden block shows up as an
            // absent id.
            for (size_t index = 0; index < message->message.blocks.size(); ++index) {
                out += (index ? "," : "") + message->message.blocks[index].id;
            }
            out += ")";
            // Brackets appear only if the message carries activity; an expected row without them
            // therefore also asserts that no tools were attached.
            if (message->toolActivity) out += describe(*message->toolActivity);
        } else {
            out += describe(std::get<PendingToolActivityItem>(item).activity);
        }
    }
    return out;
}

// The name becomes part of the generated test's name, so it must be unique in its suite and made
// of letters, digits or underscores.
struct ProjectionCase {
    const char* name;
    std::vector<PreviewMessage> messages;
    std::string rows;
};

class TranscriptProjectionTest : public ::testing::TestWithParam<ProjectionCase> {};

// A turn starts at a user message with visible content; one with only blank text or tool results
// continues the current turn. All activity of a turn goes to its last assistant message with
// visible content, even calls made after it: with text in a1 and a3 and a call in a4, a3 carries
// all three calls. Without such a message the activity gets a pending row. Tool blocks in the user
// message that starts a turn count towards the new turn.
TEST_P(TranscriptProjectionTest, GroupsToolActivityIntoTurns) {
    EXPECT_EQ(describe(projectTranscriptItems(GetParam().messages)), GetParam().rows);
}

// Block contents are "words" unless a case says otherwise; tool blocks carry none, as loaded.
INSTANTIATE_TEST_SUITE_P(
    Turns, TranscriptProjectionTest,
    ::testing::Values(
        ProjectionCase{"NoMessages", {}, ""},
        ProjectionCase{"OneUserMessage", {user("u1", {text("t1")})}, "u1(t1)"},
        ProjectionCase{"CallAndResultCarriedByTheLastAssistantMessage",
                       {user("u1", {text("t1")}), agent("a1", {call("k1", "c1", "Read")}),
                        toolMessage("m1", {result("r1", "c1", "Read")}), agent("a2", {text("t2")})},
                       "u1(t1) | a2(t2)[c1:Read 1/1/0; counts Read=1]"},
        ProjectionCase{"TurnWithoutAssistantTextBecomesPendingRow",
                       {user("u1", {text("t1")}), agent("a1", {call("k1", "c1", "Read")}),
                        toolMessage("m1", {result("r1", "c1", "Read")})},
                       "u1(t1) | pending-tools-c1[c1:Read 1/1/0; counts Read=1]"},
        ProjectionCase{"ToolsBeforeTheFirstUserMessageFormTheirOwnTurn",
                       {systemMessage("s1", {call("k1", "c1", "Bash")}), user("u1", {text("t1")})},
                       "pending-tools-c1[c1:Bash 1/0/0; counts Bash=1] | u1(t1)"},
        ProjectionCase{"WholeTurnOnTheSecondAssistantMessage",
                       {user("u1", {text("t1")}), agent("a1", {call("k1", "c1", "Read"), text("t2")}),
                        agent("a2", {call("k2", "c2", "Bash")}), agent("a3", {text("t3")}),
                        agent("a4", {call("k3", "c3", "Edit")})},
                       "u1(t1) | a1(t2) | a3(t3)[c1:Read 1/0/0; c2:Bash 1/0/0; c3:Edit 1/0/0; counts Read=1 Bash=1 Edit=1]"},
        ProjectionCase{"BlankUserTextNeitherShowsNorStartsATurn",
                       {user("u1", {text("t1")}), agent("a1", {text("t2"), call("k1", "c1")}),
                        user("u2", {text("b1", " \n\t\u3000")}), agent("a2", {call("k2", "c2")})},
                       "u1(t1) | a1(t2)[c1:Tool 1/0/0; c2:Tool 1/0/0; counts Tool=2]"},
        ProjectionCase{"UserToolResultsJoinTheCurrentTurn",
                       {user("u1", {text("t1")}), agent("a1", {text("t2"), call("k1", "c1", "Read")}),
                        user("u2", {result("r1", "c1")}), agent("a2", {text("t3")})},
                       "u1(t1) | a1(t2) | a2(t3)[c1:Read 1/1/0; counts Read=1]"},
        ProjectionCase{"ToolBlocksOfTheStartingUserMessageBelongToTheNewTurn",
                       {user("u1", {text("t1")}), agent("a1", {text("t2")}),
                        user("u2", {result("r1", "c9"), text("t3")}), agent("a2", {text("t4")})},
                       "u1(t1) | a1(t2) | u2(t3) | a2(t4)[c9:Tool 0/1/0; counts Tool=1]"},
        ProjectionCase{"CodeIsVisibleOtherTypesNever",
                       {user("u1", {other(ContentBlockType::image, "i1"), code("x1")}),
                        agent("a1", {other(ContentBlockType::thinking, "h1"), other(ContentBlockType::file, "f1"),
                                     other(ContentBlockType::citation, "q1")}),
                        agent("a2", {text("t2")})},
                       "u1(x1) | a2(t2)"},
        ProjectionCase{"SystemAndToolTextIsNeverShown",
                       {user("u1", {text("t1")}), systemMessage("s1", {text("t2")}), toolMessage("m1", {text("t3")})},
                       "u1(t1)"},
        ProjectionCase{"UntrimmedContentIsKept",
                       {user("u1", {text("t1", "  padded  ")})}, "u1(t1)"}),
    [](const auto& param) { return std::string(param.param.name); });

// The blocks are given directly, without messages, so grouping is tested apart from turns and
// visibility.
struct SummaryCase {
    const char* name;
    std::vector<PreviewBlock> blocks;
    std::string summary;
};

class ToolActivitySummaryTest : public ::testing::TestWithParam<SummaryCase> {};

// Blocks share an invocation when their call ids match after trimming, with case kept. A block
// without a usable id stands alone under its block id, so r1 and r2 stay two invocations. The last
// non-blank name wins: Bash, then " bash ", then a blank gives bash.
TEST_P(ToolActivitySummaryTest, GroupsByTrimmedToolCallID) {
    const auto summary = buildToolActivitySummary(GetParam().blocks);
    // Must be an ASSERT, since the next line dereferences the optional.
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(describe(*summary), GetParam().summary);
}

// Counts are per invocation and not per block: one call with two results reads 1/2/0 but adds one
// to its tool. They follow first appearance, so Read, Bash, Read gives Read=2 before Bash=1.
INSTANTIATE_TEST_SUITE_P(
    Invocations, ToolActivitySummaryTest,
    ::testing::Values(
        SummaryCase{"PaddedCallIDGroupsWithTheCall",
                    {call("k1", "c1", "Read"), result("r1", " c1\n", "Read")}, "[c1:Read 1/1/0; counts Read=1]"},
        SummaryCase{"MissingOrBlankCallIDIsKeyedByBlockID",
                    {call("k1", "c1", "Read"), result("r1", std::nullopt), result("r2", "  ")},
                    "[c1:Read 1/0/0; r1:Tool 0/1/0; r2:Tool 0/1/0; counts Read=1 Tool=2]"},
        SummaryCase{"LastNonBlankNameWinsTrimmed",
                    {call("k1", "c1", "Bash"), result("r1", "c1", " bash "), result("r2", "c1", " ")},
                    "[c1:bash 1/2/0; counts bash=1]"},
        SummaryCase{"KeysAreCaseSensitive", {call("k1", "c1"), result("r1", "C1")},
                    "[c1:Tool 1/0/0; C1:Tool 0/1/0; counts Tool=2]"},
        SummaryCase{"CountsInOrderOfFirstAppearance",
                    {call("k1", "c1", "Read"), call("k2", "c2", "Bash"), call("k3", "c3", "Read")},
                    "[c1:Read 1/0/0; c2:Bash 1/0/0; c3:Read 1/0/0; counts Read=2 Bash=1]"},
        SummaryCase{"ErrorJoinsItsCall",
                    {call("k1", "c1", "Bash"), failure("e1", "c1"), result("r1", "c1")},
                    "[c1:Bash 1/1/1; counts Bash=1]"},
        SummaryCase{"NamesCountedAsWrittenCaseIncluded",
                    {call("k1", "c1", "Read"), call("k2", "c2", "read")},
                    "[c1:Read 1/0/0; c2:read 1/0/0; counts Read=1 read=1]"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(ToolActivitySummaryEdgeTest, NoBlocksNoSummary) {
    // No blocks give nullopt and not an empty summary, which lets callers tell a turn without
    // tools by the missing value.
    EXPECT_FALSE(buildToolActivitySummary({}).has_value());
}

TEST(TranscriptItemIDTest, EmptyPendingSummaryIsNamedEmpty) {
    // Pending rows are otherwise named after an invocation id, as in pending-tools-c1. A default
    // item has no invocation to take one from, so it needs a fixed name.
    EXPECT_EQ(transcriptItemID(PendingToolActivityItem{}), "pending-tools-empty");
}

}  // namespace
}  // namespace vellowstrand
