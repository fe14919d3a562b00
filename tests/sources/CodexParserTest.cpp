/*
 * Feeds single JSON lines to a CodexParser and checks the record that comes back, or that none
 * does. The record helper builds a line from a type, a payload and an optional timestamp; the
 * fixture parses it under one fixed session id. Many checks concern ids: the tests rebuild the
 * expected hash chain themselves, from item id to message id to block id, so a change in how the
 * parser composes an id shows up here. The others cover which lines are dropped, how text is
 * cleaned or shortened, and what becomes a title.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ingest/ContentTruncationPolicy.hpp"
#include "platform/Sha256.hpp"
#include "sources/CodexParser.hpp"

namespace vellowstrand {
namespace {

using nlohmann::json;

constexpr std::string_view session = "s1";

// Without a timestamp the key is left out altogether, which is a different case for the parser
// than a null value. The json type keeps object keys sorted, so equal arguments give the same
// bytes; tests that hash the whole line depend on that.
std::string record(const std::string& type, json payload, std::optional<std::string> timestamp = std::nullopt) {
    json line{{"type", type}, {"payload", std::move(payload)}};
    if (timestamp) line["timestamp"] = *timestamp;
    return line.dump();
}

// The message id expected for an item that has its own id. The "s1" inside the literal repeats the
// session constant, so the two have to change together.
std::string itemMessageID(const std::string& itemID) { return sha256Hex("codex|s1|" + itemID); }

class CodexParserTest : public ::testing::Test {
protected:
    std::optional<ParsedSourceRecord> parse(const std::string& line, bool legacyFork = false) const {
        return parser.parseLine(line, session, legacyFork);
    }
    // For lines that must give a message. A missing one is reported along with the line, and an
    // empty message is returned instead of dereferencing nothing, so the calling test runs on and
    // fails at its own checks.
    NormalizedMessage message(const std::string& line, bool legacyFork = false) const {
        auto event = parse(line, legacyFork);
        EXPECT_TRUE(event && event->message) << line;
        return event && event->message ? *event->message : NormalizedMessage{};
    }

    // Text of up to 65536 bytes stays whole; longer tool output keeps 24576 bytes from each end.
    // The truncation test below repeats both numbers.
    CodexParser parser{ContentTruncationPolicy{65536, 24576}};
};

// Covers malformed lines, records of the wrong shape and well-formed records with nothing to show.
// Among the latter are a developer message, an assistant message in the "commentary" phase and a
// call with empty arguments. In the last reasoning case one entry has text, but the plain string
// beside it makes the whole summary unusable.
TEST_F(CodexParserTest, LinesItCannotUseGiveNothing) {
    for (const std::string& line : std::vector<std::string>{
             "not json", "[1,2]", "{}", R"({"type":1})", R"({"payload":{}})", R"({"type":"compacted","payload":{}})",
          record("response_item", {{"type", "agent_message"}, {"message", "hi"}}),
          record("response_item", {{"type", "message"}, {"role", "developer"}, {"content", "rules"}}),
          record("response_item", {{"type", "message"}, {"content", "no role"}}),
          record("response_item", {{"type", "message"}, {"role", "assistant"}, {"phase", "commentary"}, {"content", "x"}}),
          record("response_item", {{"type", "function_call"}, {"call_id", "c"}, {"arguments", ""}}),
          record("response_item", {{"type", "reasoning"}}),
          record("response_item", {{"type", "reasoning"}, {"summary", json::array()}}),
          record("response_item", {{"type", "reasoning"}, {"summary", {{{"text", "a"}}, "b"}}}),
          record("event_msg", {{"type", "token_count"}})}) {
        EXPECT_FALSE(parse(line)) << line;
    }
}

TEST_F(CodexParserTest, SessionMetaAndTurnContextGiveSessionFacts) {
    // When both ids are present "id" wins over "session_id", which serves as the fallback two
    // checks further down.
    const auto meta = parse(record("session_meta", {{"id", "A"}, {"session_id", "B"}, {"cwd", "/w"}}));
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->sessionID, "A");
    EXPECT_EQ(meta->cwd, "/w");
    EXPECT_FALSE(meta->message);
    EXPECT_EQ(parse(record("session_meta", {{"session_id", "B"}}))->sessionID, "B");
    // An id of the wrong type is treated as absent, yet the record itself is still returned, so
    // callers have to test sessionID before using it.
    const auto bare = parse(record("session_meta", {{"id", 7}}));
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->sessionID);
    const auto context = parse(record("turn_context", {{"cwd", "/x"}, {"model", "m"}}));
    ASSERT_TRUE(context);
    EXPECT_EQ(context->cwd, "/x");
    EXPECT_FALSE(context->sessionID || context->message || context->title);
}

// A user turn can arrive twice, as a response_item and as an event_msg, with slightly different
// times. Both must end up with the same message id, or the turn would count as two messages.
TEST_F(CodexParserTest, BothCopiesOfAUserTurnShareOneMessageEvenWhenTheirTimesDifferBelowTheSecond) {
    const auto item = record("response_item",
                             {{"type", "message"}, {"id", "item-1"}, {"role", "user"},
                              {"content", {{{"type", "input_text"}, {"text", "Fix the build"}}}}},
                             "2025-01-02T03:04:05.123Z");
    const auto event = record("event_msg", {{"type", "user_message"}, {"message", "Fix the build"}},
                              "2025-01-02T03:04:05.124Z");
    const auto first = parse(item);
    const auto second = parse(event);
    ASSERT_TRUE(first && first->message && second && second->message);
    // The shared key joins the time cut to whole seconds with the text: .123Z and .124Z both
    // become 03:04:05. Hashing that key with the session gives the message id, so neither the item
    // id nor the record type has any influence on it.
    const std::string userKey = sha256Hex("codex-user|2025-01-02T03:04:05|Fix the build");
    EXPECT_EQ(first->message->sourceMessageID, userKey);
    EXPECT_EQ(second->message->sourceMessageID, userKey);
    EXPECT_EQ(first->message->id, sha256Hex("codex|s1|" + userKey));
    EXPECT_EQ(second->message->id, first->message->id);
    // Block ids keep the item-based message ids.
    EXPECT_EQ(first->message->blocks.at(0).id, sha256Hex(itemMessageID("item-1") + "|0|input_text"));
    // The event carries no id, so the hash of its entire line takes that place. Its text is a
    // plain string and not a list of items, so no position or type is appended before hashing.
    EXPECT_EQ(second->message->blocks.at(0).id, sha256Hex(itemMessageID(sha256Hex(event))));
    EXPECT_EQ(first->title, "Fix the build");
    EXPECT_EQ(first->message->role, MessageRole::user);
    EXPECT_EQ(first->message->createdAt, 1735787045);

    // The same text one second later is a new turn: the seconds are part of the key, so a user may
    // repeat a question without losing it.
    const auto laterTurn = parse(record("event_msg", {{"type", "user_message"}, {"message", "Fix the build"}},
                                        "2025-01-02T03:04:06.000Z"));
    EXPECT_NE(laterTurn->message->id, first->message->id);
}

// The shared key needs a time. Without one the parser falls back to the item id, both as source id
// and as the base of the message id.
TEST_F(CodexParserTest, UserTurnWithoutTimestampKeepsItemBasedIds) {
    const auto result = message(record("response_item", {{"type", "message"}, {"id", "i"}, {"role", "user"}, {"content", "hello"}}));
    EXPECT_EQ(result.id, itemMessageID("i"));
    EXPECT_EQ(result.sourceMessageID, "i");
    ASSERT_EQ(result.blocks.size(), 1u);
    EXPECT_EQ(result.blocks[0].id, sha256Hex(itemMessageID("i")));  // content that is not an array
}

// With the legacy fork flag set, a user turn is taken from its event_msg copy alone, and the
// response_item copy gives nothing. Without the flag the same response_item is accepted.
TEST_F(CodexParserTest, LegacyForkDropsResponseItemUserMessagesOnly) {
    const auto item = record("response_item", {{"type", "message"}, {"role", "user"}, {"content", "copied"}}, "2025-01-02T03:04:05Z");
    const auto event = record("event_msg", {{"type", "user_message"}, {"message", "new"}}, "2025-01-02T03:04:05Z");
    EXPECT_FALSE(parse(item, true));
    EXPECT_TRUE(parse(item, false));
    EXPECT_EQ(message(event, true).blocks.at(0).content, "new");
}

TEST_F(CodexParserTest, AssistantMessagesAreFinalAnswersOnly) {
    // These phases all count as final: the explicit name, an empty string, no phase and a value
    // that is not a string. The null entry is a marker that makes the loop leave the key out; it
    // is not sent as a JSON null.
    for (const json& phase : {json("final_answer"), json(""), json(nullptr), json(3)}) {
        json payload{{"type", "message"}, {"id", "a"}, {"role", "assistant"}, {"model", "gpt"},
                     {"content", {{{"type", "output_text"}, {"text", "Done"}}, {{"type", "refusal"}, {"text", "x"}}}}};
        if (!phase.is_null()) payload["phase"] = phase;
        const auto result = message(record("response_item", payload));
        EXPECT_EQ(result.role, MessageRole::assistant);
        EXPECT_EQ(result.model, "gpt");
        // Two content items go in and one block comes out, because the refusal item is not turned
        // into text.
        ASSERT_EQ(result.blocks.size(), 1u) << phase;
        EXPECT_EQ(result.blocks[0].content, "Done");
    }
    EXPECT_EQ(message(record("response_item", {{"type", "message"}, {"role", "tool"}, {"content", "out"}})).role,
              MessageRole::tool);
}

// Context blocks that the tool places in user turns are not the user's words. An item made up of
// such a block is removed, and a turn with nothing left gives no record at all. Whitespace around
// the block does not hide it, as the indented environment text shows.
TEST_F(CodexParserTest, InjectedContextIsDroppedFromUserTurns) {
    const std::string environment = "  <environment_context cwd=\"/w\">\n  <shell>zsh</shell>\n</environment_context>\n";
    const std::string agents = "# AGENTS.md instructions for /w\n\n<INSTRUCTIONS>\nbe nice\n</INSTRUCTIONS>";
    EXPECT_FALSE(parse(record("response_item", {{"type", "message"}, {"role", "user"},
                                                {"content", {{{"type", "input_text"}, {"text", environment}},
                                                             {{"type", "input_text"}, {"text", agents}}}}})));
    EXPECT_FALSE(parse(record("event_msg", {{"type", "user_message"}, {"message", "<turn_aborted>x</turn_aborted>"}})));
    const auto event = parse(record("response_item", {{"type", "message"}, {"id", "u"}, {"role", "user"},
                                                      {"content", {{{"type", "input_text"}, {"text", environment}},
                                                                   {{"type", "input_text"}, {"text", "Real question"}}}}}));
    ASSERT_TRUE(event && event->message);
    ASSERT_EQ(event->message->blocks.size(), 1u);
    // Dropping the first item does not renumber the rest: the question was at position 1 and its
    // block id still says 1. The title likewise comes from the text that remains.
    EXPECT_EQ(event->message->blocks[0].id, sha256Hex(itemMessageID("u") + "|1|input_text"));
    EXPECT_EQ(event->title, "Real question");

    // An opening tag may carry attributes, as the second case shows. The negative cases fix the
    // limits: tag names are case-sensitive, the block must begin the text, and the closing tag
    // must be present.
    EXPECT_TRUE(CodexParser::isInjectedContext("<recommended_plugins>a</recommended_plugins>"));
    EXPECT_TRUE(CodexParser::isInjectedContext("<in-app-browser-context url=\"x\">a</in-app-browser-context>"));
    EXPECT_FALSE(CodexParser::isInjectedContext("<Environment_context>a</Environment_context>"));
    EXPECT_FALSE(CodexParser::isInjectedContext("see <environment_context>a</environment_context>"));
    EXPECT_FALSE(CodexParser::isInjectedContext("# AGENTS.md instructions for /w\n<INSTRUCTIONS>\nx"));
}

TEST_F(CodexParserTest, ToolCallsKeepTheirInputWhole) {
    const auto call = message(record("response_item", {{"type", "function_call"}, {"id", "fc"}, {"call_id", "c1"}, {"name", "shell"},
                                                       {"arguments", {{"cmd", {"ls", "-la"}}, {"a", "x/y"}}}, {"input", "ignored"}}));
    EXPECT_EQ(call.role, MessageRole::assistant);
    ASSERT_EQ(call.blocks.size(), 1u);
    const auto& block = call.blocks[0];
    EXPECT_EQ(block.type, ContentBlockType::toolCall);
    EXPECT_EQ(block.id, sha256Hex(itemMessageID("fc") + "|call"));
    // Structured arguments are written as compact JSON with sorted keys and with each slash
    // escaped as \/, so "x/y" becomes "x\/y". The json library's own dump does not escape slashes.
    // Content, size and hash all follow this form, so changing it would change stored hashes. For
    // a function_call "arguments" is used and "input" is ignored.
    EXPECT_EQ(block.content, R"({"a":"x\/y","cmd":["ls","-la"]})");
    EXPECT_EQ(block.toolName, "shell");
    EXPECT_EQ(block.toolCallID, "c1");
    EXPECT_EQ(block.originalSize, static_cast<std::int64_t>(block.content.size()));
    EXPECT_EQ(block.contentHash, sha256Hex(block.content));

    // A custom call takes its text from "input" unchanged. With no call_id, its own id also serves
    // as the tool call id.
    const auto custom = message(record("response_item", {{"type", "custom_tool_call"}, {"id", "ct"}, {"input", "*** Begin Patch"}}));
    EXPECT_EQ(custom.blocks.at(0).content, "*** Begin Patch");
    EXPECT_EQ(custom.blocks.at(0).toolCallID, "ct");
}

// A call and its output share one call_id. If both used it as their item id, they would get the
// same message id, so the output's is built from "c9|output" instead.
TEST_F(CodexParserTest, ToolOutputWithoutItsOwnIdGetsAMessageOfItsOwn) {
    const auto call = message(record("response_item", {{"type", "function_call"}, {"call_id", "c9"}, {"arguments", "{}"}}));
    const auto output = message(record("response_item", {{"type", "function_call_output"}, {"call_id", "c9"}, {"output", "done"}}));
    EXPECT_EQ(call.id, itemMessageID("c9"));
    EXPECT_EQ(call.sourceMessageID, "c9");
    EXPECT_EQ(output.id, itemMessageID("c9|output"));
    EXPECT_EQ(output.role, MessageRole::tool);
    ASSERT_EQ(output.blocks.size(), 1u);
    EXPECT_EQ(output.blocks[0].type, ContentBlockType::toolResult);
    EXPECT_EQ(output.blocks[0].id, sha256Hex(output.id + "|output"));
    EXPECT_EQ(output.blocks[0].toolCallID, "c9");
    // The output record names no tool; it can be tied to its call through toolCallID.
    EXPECT_FALSE(output.blocks[0].toolName);

    // An id of the output's own takes precedence over call_id. With neither, the hash of the line
    // is used, so two identical anonymous lines would share an id.
    const auto withID = message(record("response_item", {{"type", "function_call_output"}, {"id", "o1"}, {"call_id", "c9"}, {"output", "x"}}));
    EXPECT_EQ(withID.id, itemMessageID("o1"));
    const std::string anonymous = record("response_item", {{"type", "function_call_output"}, {"output", "x"}});
    EXPECT_EQ(message(anonymous).id, itemMessageID(sha256Hex(anonymous)));
}

TEST_F(CodexParserTest, ToolOutputIsTruncatedAtBothEdges) {
    // Different letters in the two halves prove that the kept pieces come from opposite ends. Of
    // 100000 bytes, 24576 remain on each side and 50848 are replaced by the marker, while size and
    // hash still describe the full text.
    const std::string big = std::string(50000, 'a') + std::string(50000, 'b');
    const auto result = message(record("response_item", {{"type", "function_call_output"}, {"id", "o"}, {"output", big}}));
    const auto& block = result.blocks.at(0);
    EXPECT_TRUE(block.truncated);
    EXPECT_EQ(block.originalSize, 100000);
    EXPECT_EQ(block.contentHash, sha256Hex(big));
    EXPECT_EQ(block.content, std::string(24576, 'a') + std::string(truncationMarker) + std::string(24576, 'b'));

    // The limit is inclusive: exactly 65536 bytes are kept whole.
    const std::string exact(65536, 'x');
    const auto whole = message(record("response_item", {{"type", "function_call_output"}, {"id", "o"}, {"output", exact}}));
    EXPECT_FALSE(whole.blocks.at(0).truncated);
    EXPECT_EQ(whole.blocks.at(0).content, exact);
}

TEST_F(CodexParserTest, ToolValuesBecomeTextWithoutImageData) {
    // Each pair holds a raw output value and the text expected for it. List entries are joined by
    // line breaks and empty ones skipped, so "line one", "", an image and 2 give three lines.
    // Image data is replaced by a placeholder, also deep inside objects, whose other fields remain
    // as sorted JSON. The large number is the highest unsigned 64-bit value, which would not
    // survive a conversion to a signed integer or a double.
    const std::vector<std::pair<json, std::string>> cases = {
        {"data:image/png;base64,AAAA", "[Image payload omitted]"},
        {"plain", "plain"},
        {{"line one", "", {{"type", "input_image"}, {"image_url", "data:image/png;base64,A"}}, 2}, "line one\n[Image payload omitted]\n2"},
        {{{"type", "image"}}, "[Image payload omitted]"},
        {{{"image_url", "https://x"}}, "[Image payload omitted]"},
        {{{"inlineData", {{"data", "AAAA"}}}}, ""},
        {{{"output", "ok"}, {"items", {{{"type", "input_image"}, {"data", "A"}}, "data:image/gif;base64,R0"}}, {"meta", {{"inline_data", 1}}}},
         R"({"items":["[Image payload omitted]","[Image payload omitted]"],"meta":"[Image payload omitted]","output":"ok"})"},
        {nullptr, "null"},
        {true, "true"},
        {false, "false"},
        {1.5, "1.5"},
        {0.1, "0.1"},
        {-42, "-42"},
        {18446744073709551615ull, "18446744073709551615"},
    };
    for (const auto& [output, expected] : cases) {
        const auto event = parse(record("response_item", {{"type", "custom_tool_call_output"}, {"id", "o"}, {"output", output}}));
        // An empty expected text means that no record comes back, since a message without blocks
        // is not reported.
        if (expected.empty()) {
            EXPECT_FALSE(event) << output;
            continue;
        }
        ASSERT_TRUE(event && event->message) << output;
        EXPECT_EQ(event->message->blocks.at(0).content, expected) << output;
    }
    // Absent output gives an empty block, which is dropped.
    EXPECT_FALSE(parse(record("response_item", {{"type", "function_call_output"}, {"id", "o"}})));
}

TEST_F(CodexParserTest, ContentItemsBecomeTextAndImageBlocksByPosition) {
    const auto result = message(record("response_item",
                                       {{"type", "message"}, {"id", "m"}, {"role", "user"},
                                        {"content", {{{"type", "input_image"}, {"image_url", "data:image/png;base64,AAAA"}},
                                                     "not an object",
                                                     {{"type", "input_text"}},
                                                     {{"type", "input_text"}, {"text", "look"}}}}}));
    // Four items give two blocks. The plain string and the item without text are skipped but still
    // use up positions 1 and 2, so the last block id contains 3.
    ASSERT_EQ(result.blocks.size(), 2u);
    EXPECT_EQ(result.blocks[0].type, ContentBlockType::image);
    EXPECT_EQ(result.blocks[0].content, "[Image payload omitted]");
    // The size is that of the 23-character placeholder, not of the 26-character data URL it
    // replaces.
    EXPECT_EQ(result.blocks[0].originalSize, 23);
    EXPECT_EQ(result.blocks[0].id, sha256Hex(itemMessageID("m") + "|0|input_image"));
    EXPECT_EQ(result.blocks[1].id, sha256Hex(itemMessageID("m") + "|3|input_text"));
}

// The thinking text comes from the summary, and the separate content field does not appear in the
// blocks. The entry with empty text is skipped, yet the next one keeps position 1 in its id.
TEST_F(CodexParserTest, ReasoningSummariesBecomeThinkingBlocks) {
    const auto result = message(record("response_item", {{"type", "reasoning"}, {"id", "r"},
                                                         {"summary", {{{"text", ""}}, {{"type", "summary_text"}, {"text", "Plan"}}}},
                                                         {"content", "hidden"}}));
    EXPECT_EQ(result.role, MessageRole::assistant);
    ASSERT_EQ(result.blocks.size(), 1u);
    EXPECT_EQ(result.blocks[0].type, ContentBlockType::thinking);
    EXPECT_EQ(result.blocks[0].content, "Plan");
    EXPECT_EQ(result.blocks[0].id, sha256Hex(itemMessageID("r") + "|summary|1"));
}

}  // namespace
}  // namespace vellowstrand
