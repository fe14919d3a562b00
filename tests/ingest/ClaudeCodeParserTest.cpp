/*
 * Feeds single JSON lines to the parser and checks the record it returns, without files or a
 * database. A line ends in one of three ways: a record with a message, a record that carries
 * session facts alone, or nothing. The tests pin down roles, block types, titles, text conversion
 * and truncation, and also the exact recipes for identifiers. Those recipes combine session,
 * message, position and record hashes, so changing one gives records that were already stored
 * different keys.
 */
#include <gtest/gtest.h>

#include "ingest/ClaudeCodeParser.hpp"
#include "platform/Sha256.hpp"

namespace vellowstrand {
namespace {

using Types = std::vector<ContentBlockType>;

class ClaudeCodeParserTest : public ::testing::Test {
protected:
    // "fallback" stands for the session name a caller supplies. It enters the identifiers when a
    // record names no session.
    std::optional<ParsedSourceRecord> parse(const std::string& line) const { return parser.parseLine(line, "fallback"); }

    // The message of a line that must give one.
    NormalizedMessage message(const std::string& line) const {
        auto event = parse(line);
        // ASSERT macros return without a value and cannot be used in a function that returns one.
        // The check is therefore an EXPECT, and an empty message is returned so that no missing
        // value is dereferenced.
        EXPECT_TRUE(event && event->message) << line;
        return event && event->message ? *event->message : NormalizedMessage{};
    }

    static Types types(const NormalizedMessage& message) {
        Types result;
        for (const auto& block : message.blocks) result.push_back(block.type);
        return result;
    }

    ClaudeCodeParser parser;
};

TEST_F(ClaudeCodeParserTest, RecordsBecomeMessagesWithRolesBlocksAndTitles) {
    using T = ContentBlockType;
    struct Case {
        const char* name;
        std::string line;
        MessageRole role;
        Types blockTypes;
        std::optional<std::string> title;
    };
    // A tool result turns the record's role into tool, even in an assistant record, but one
    // flagged with a boolean true "is_error" becomes an error block and leaves a user record's
    // role alone. The title is the first text block of a user record, also when that is empty;
    // assistant records give none.
    const Case cases[] = {
        {"user text", R"({"type":"user","uuid":"u","message":{"role":"user","content":"hello"}})", MessageRole::user,
         {T::text}, "hello"},
        {"user items", R"({"type":"user","uuid":"u","message":{"content":[{"type":"text","text":"a"},{"type":"text","text":"b"}]}})",
         MessageRole::user, {T::text, T::text}, "a"},
        {"first text empty", R"({"type":"user","uuid":"u","message":{"content":[{"type":"text"},{"type":"text","text":"b"}]}})",
         MessageRole::user, {T::text, T::text}, ""},
        {"user image only", R"({"type":"user","uuid":"u","message":{"content":[{"type":"image"}]}})", MessageRole::user,
         {T::image}, std::nullopt},
        {"assistant thinking, text, tool use",
         R"({"type":"assistant","uuid":"u","message":{"id":"m","content":[{"type":"thinking","thinking":"hm"},{"type":"text","text":"hi"},{"type":"tool_use","id":"t","name":"Bash","input":{}}]}})",
         MessageRole::assistant, {T::thinking, T::text, T::toolCall}, std::nullopt},
        {"tool result", R"({"type":"user","uuid":"u","message":{"content":[{"type":"tool_result","tool_use_id":"t","content":"ok"}]}})",
         MessageRole::tool, {T::toolResult}, std::nullopt},
        {"tool error", R"({"type":"user","uuid":"u","message":{"content":[{"type":"tool_result","is_error":true,"content":"no"}]}})",
         MessageRole::user, {T::error}, std::nullopt},
        {"error flag that is not a boolean",
         R"({"type":"user","uuid":"u","message":{"content":[{"type":"tool_result","is_error":"true","content":"no"}]}})",
         MessageRole::tool, {T::toolResult}, std::nullopt},
        {"tool error beside text",
         R"({"type":"user","uuid":"u","message":{"content":[{"type":"tool_result","is_error":true},{"type":"text","text":"t"}]}})",
         MessageRole::user, {T::error, T::text}, "t"},
        {"result in an assistant record",
         R"({"type":"assistant","uuid":"u","message":{"content":[{"type":"text","text":"x"},{"type":"tool_result"}]}})",
         MessageRole::tool, {T::text, T::toolResult}, std::nullopt},
        {"unknown and malformed items left out",
         R"({"type":"user","uuid":"u","message":{"content":[{"type":"video"},{},5,{"type":3},{"type":"text","text":"z"}]}})",
         MessageRole::user, {T::text}, "z"},
        {"meta false is kept", R"({"type":"user","isMeta":false,"uuid":"u","message":{"content":"m"}})", MessageRole::user,
         {T::text}, "m"},
    };
    for (const auto& testCase : cases) {
        auto event = parse(testCase.line);
        ASSERT_TRUE(event && event->message) << testCase.name;
        EXPECT_EQ(event->message->role, testCase.role) << testCase.name;
        EXPECT_EQ(types(*event->message), testCase.blockTypes) << testCase.name;
        // An empty title and no title are different results: "first text empty" expects "", not
        // the "b" that follows.
        EXPECT_EQ(event->title, testCase.title) << testCase.name;
        // The parser sees one line at a time and leaves numbering to the importer.
        EXPECT_EQ(event->message->sequence, 0) << testCase.name;
    }
}

TEST_F(ClaudeCodeParserTest, LinesWithoutAMessage) {
    // The type is known but no block can be made, be it from an empty list, missing content or a
    // message that is no object. Session, directory and branch must still come through.
    const std::string noMessage[] = {
        R"({"type":"user","sessionId":"s","cwd":"/w","gitBranch":"main","uuid":"u","message":{"content":[]}})",
        R"({"type":"user","sessionId":"s","cwd":"/w","gitBranch":"main","message":{}})",
        R"({"type":"assistant","sessionId":"s","cwd":"/w","gitBranch":"main","message":"text"})",
    };
    for (const auto& line : noMessage) {
        auto event = parse(line);
        ASSERT_TRUE(event) << line;
        EXPECT_EQ(*event, (ParsedSourceRecord{"s", std::nullopt, "/w", "main", std::nullopt})) << line;
    }
    // Nothing at all comes back for meta records, other record types, a type or top level of the
    // wrong kind, broken JSON, invalid UTF-8 and an empty line. Not even the "sessionId" of the
    // custom title is reported.
    const std::string noResult[] = {
        R"({"type":"user","isMeta":true,"uuid":"u","message":{"content":"x"}})",
        R"({"type":"summary","summary":"Fixing the build","leafUuid":"u"})",
        R"({"type":"custom-title","customTitle":"Mine","sessionId":"s"})",
        R"({"type":"system","content":"x","uuid":"u"})",
        R"({"type":["user"],"message":{"content":"x"}})",
        R"([{"type":"user","message":{"content":"x"}}])",
        R"({})",
        R"({"type":"user","message":{"content":"x"})",
        "{\"type\":\"user\",\"message\":{\"content\":\"\xC3\x28\"}}",
        "",
    };
    for (const auto& line : noResult) {
        EXPECT_FALSE(parse(line)) << line;
    }
}

TEST_F(ClaudeCodeParserTest, IdentifiersFollowTheirRecipes) {
    const auto user = parse(
        R"({"type":"user","uuid":"u-1","sessionId":"s-1","parentUuid":"p","timestamp":"2025-01-02T03:04:05.678Z","cwd":"/w","message":{"content":"hello"}})");
    ASSERT_TRUE(user && user->message);
    const std::string userMessageID = sha256Hex("claude-code|s-1|u-1");
    EXPECT_EQ(user->message->id, userMessageID);
    EXPECT_EQ(user->message->sourceMessageID, "u-1");
    EXPECT_EQ(user->message->parentID, "p");
    EXPECT_EQ(user->message->createdAt, 1735787045);
    // Content given as a plain string has no items, so the inner hash covers the uuid alone; items
    // of a list add their index and type to it.
    EXPECT_EQ(user->message->blocks[0].id, sha256Hex(userMessageID + "|0|" + sha256Hex("u-1")));
    EXPECT_EQ(user->sessionID, "s-1");

    // Two records of one assistant message share its identifier; item indexes count every item.
    const auto first = message(
        R"({"type":"assistant","uuid":"a-1","sessionId":"s-1","message":{"id":"msg","model":"m1","content":[{"type":"text","text":"x"},{"type":"other"},{"type":"tool_use","input":{"b":1,"a":"x/y"},"name":"Read","id":"t1"}]}})");
    const auto second = message(R"({"type":"assistant","uuid":"a-2","sessionId":"s-1","message":{"id":"msg","content":"y"}})");
    const std::string assistantMessageID = sha256Hex("claude-code|s-1|msg");
    EXPECT_EQ(first.id, assistantMessageID);
    EXPECT_EQ(second.id, assistantMessageID);
    EXPECT_EQ(first.sourceMessageID, "msg");
    EXPECT_EQ(first.model, "m1");
    ASSERT_EQ(first.blocks.size(), 2u);
    EXPECT_EQ(first.blocks[0].id, sha256Hex(assistantMessageID + "|0|" + sha256Hex("a-1|0|text")));
    // Two positions take part: 1 is the place among the kept blocks, 2 the place in the source
    // list, where the skipped "other" item still counts.
    EXPECT_EQ(first.blocks[1].id, sha256Hex(assistantMessageID + "|1|" + sha256Hex("a-1|2|tool_use")));
    // Both are block 0 of the same message, so the uuid in the inner hash is what keeps them
    // apart. Without it the second record's text would collide with the first.
    EXPECT_NE(first.blocks[0].id, second.blocks[0].id);
    // Tool input is written again with sorted keys and escaped slashes, so its text does not
    // depend on the key order in the source.
    EXPECT_EQ(first.blocks[1].content, R"({"a":"x\/y","b":1})");
    EXPECT_EQ(first.blocks[1].toolName, "Read");
    EXPECT_EQ(first.blocks[1].toolCallID, "t1");

    // Without "uuid" the record is keyed by its bytes; without "sessionId" the file name stands in.
    const std::string anonymous = R"({"type":"user","message":{"content":"same"}})";
    const auto keyed = parse(anonymous);
    ASSERT_TRUE(keyed && keyed->message);
    EXPECT_FALSE(keyed->sessionID);
    EXPECT_EQ(keyed->message->sourceMessageID, sha256Hex(anonymous));
    EXPECT_EQ(keyed->message->id, sha256Hex("claude-code|fallback|" + sha256Hex(anonymous)));
    // Parsing the same bytes again must give the same identifiers.
    EXPECT_EQ(*parse(anonymous), *keyed);
}

TEST_F(ClaudeCodeParserTest, BlockContents) {
    const auto items = message(R"({"type":"assistant","uuid":"u","message":{"content":[
        {"type":"tool_use","input":"scalar"},
        {"type":"tool_use","input":[1,"a"]},
        {"type":"image"},
        {"type":"image","source":{"type":"base64","media_type":"image/png","data":"AAAA"}},
        {"type":"tool_result","tool_use_id":"t","content":[{"type":"text","text":"line"},"plain",{"type":"image","source":{"data":"QQ"}},7,null]},
        {"type":"tool_result","content":{"b":[],"a":"/"}},
        {"type":"tool_result","content":42},
        {"type":"thinking","thinking":"deep"}]}})");
    ASSERT_EQ(items.blocks.size(), 8u);
    // Input that is neither an object nor a list is replaced by an empty object.
    EXPECT_EQ(items.blocks[0].content, "{}");
    EXPECT_EQ(items.blocks[1].content, R"([1,"a"])");
    // Image data is not kept in the block; a fixed text takes its place, and the media type goes
    // to extraJSON, as "unknown" if the source gives none.
    EXPECT_EQ(items.blocks[2].content, "[Image payload omitted]");
    EXPECT_EQ(items.blocks[2].extraJSON, R"({"media_type":"unknown"})");
    EXPECT_EQ(items.blocks[3].extraJSON, R"({"media_type":"image\/png"})");
    // Text items and bare strings are joined by newlines, other objects are written out as sorted
    // JSON, and the number and null are dropped. An image nested in a tool result thus keeps its
    // data, unlike an image block.
    EXPECT_EQ(items.blocks[4].content, "line\nplain\n" R"({"source":{"data":"QQ"},"type":"image"})");
    EXPECT_EQ(items.blocks[4].toolCallID, "t");
    EXPECT_EQ(items.blocks[5].content, R"({"a":"\/","b":[]})");
    // A bare number gives empty content, but the block itself remains.
    EXPECT_EQ(items.blocks[6].content, "");
    EXPECT_EQ(items.blocks[7].content, "deep");
    for (const auto& block : items.blocks) {
        EXPECT_EQ(block.originalSize, static_cast<std::int64_t>(block.content.size()));
        EXPECT_EQ(block.contentHash, sha256Hex(block.content));
        EXPECT_FALSE(block.truncated);
    }
}

TEST_F(ClaudeCodeParserTest, OnlyToolOutputIsTruncated) {
    // One character over the limit: 65536 is still stored whole, as the last check here shows.
    const std::string longText(65537, 'r');
    const auto result = message(R"({"type":"user","uuid":"u","message":{"content":[{"type":"tool_result","content":")" +
                                longText + R"("},{"type":"text","text":")" + longText + R"("}]}})");
    ASSERT_EQ(result.blocks.size(), 2u);
    EXPECT_TRUE(result.blocks[0].truncated);
    EXPECT_EQ(result.blocks[0].originalSize, 65537);
    EXPECT_EQ(result.blocks[0].content.size(), 49191u);
    // The hash is taken before shortening, so results that differ just in the removed part still
    // have different hashes.
    EXPECT_EQ(result.blocks[0].contentHash, sha256Hex(longText));
    EXPECT_FALSE(result.blocks[1].truncated);
    EXPECT_EQ(result.blocks[1].content, longText);

    const auto whole = message(R"({"type":"user","uuid":"u","message":{"content":[{"type":"tool_result","content":")" +
                               std::string(65536, 'r') + R"("}]}})");
    EXPECT_FALSE(whole.blocks[0].truncated);
}

TEST_F(ClaudeCodeParserTest, TimesAndTitleLength) {
    // The value is pasted in as raw JSON, so callers bring their own quotes and can also pass a
    // number.
    const auto time = [&](const std::string& value) {
        return message(R"({"type":"user","uuid":"u","timestamp":)" + value + R"(,"message":{"content":"x"}})").createdAt;
    };
    EXPECT_EQ(time(R"("2025-01-02T03:04:05.678Z")"), 1735787045);
    EXPECT_EQ(time(R"("2025-01-02T03:04:05Z")"), 1735787045);
    EXPECT_EQ(time(R"("yesterday")"), std::nullopt);
    // This is the right second for the dates above, but a number is not accepted as a time. A bad
    // time leaves the field empty and does not cost the message.
    EXPECT_EQ(time("1735787045"), std::nullopt);

    // 130 characters of "e" and a combining accent: the title keeps 120 whole characters.
    std::string accented;
    for (int index = 0; index < 130; ++index) accented += "e\xCC\x81";
    const auto event = parse(R"({"type":"user","uuid":"u","message":{"content":")" + accented + R"("}})");
    ASSERT_TRUE(event && event->title);
    // Each accented letter takes 3 bytes, so 360 of 390 remain. Counting code points would keep 60
    // letters, and counting bytes just 40.
    EXPECT_EQ(*event->title, accented.substr(0, 120 * 3));
}

}  // namespace
}  // namespace vellowstrand
