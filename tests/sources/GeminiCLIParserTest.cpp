/*
 * Feeds hand-written Gemini CLI snapshots to GeminiCLIParser and checks the events, blocks, titles
 * and times that come out. The fixture passes the same fallback session id and working directory
 * on each parse, so tests differ only in the snapshot itself. Expected ids are hashed again here
 * instead of being copied from the result, which pins the exact strings that go into each hash.
 * Most checks read events by position, so they also fix which messages are dropped and in what
 * order blocks appear.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ingest/ContentTruncationPolicy.hpp"
#include "platform/Sha256.hpp"
#include "sources/GeminiCLIParser.hpp"

namespace vellowstrand {
namespace {

using nlohmann::json;

// Rebuilds the id the parser must give a message. For session s and message u1 the hashed text is
// gemini-cli|s|u1, so changing the prefix, the separator or the order of the parts breaks these
// tests.
std::string messageID(const std::string& sessionID, const std::string& id) {
    return sha256Hex("gemini-cli|" + sessionID + "|" + id);
}

class GeminiCLIParserTest : public ::testing::Test {
protected:
    std::optional<ParsedGeminiSnapshot> parse(const std::string& bytes) const {
        return parser.parse(bytes, "fallback", std::string("/home/me/app"));
    }
    // For documents that must parse. A refusal is recorded as a failure showing the JSON, and an
    // empty snapshot is returned so that the caller never reads an empty optional.
    ParsedGeminiSnapshot snapshot(const json& document) const {
        auto result = parse(document.dump());
        EXPECT_TRUE(result) << document;
        return result.value_or(ParsedGeminiSnapshot{});
    }

    // The second number is what survives at each end of an oversized text: the 70000-byte tool
    // result below keeps 24576 bytes in front of the marker and 24576 behind it.
    GeminiCLIParser parser{ContentTruncationPolicy{65536, 24576}};
};

TEST_F(GeminiCLIParserTest, SnapshotsItCannotUseGiveNothing) {
    // Messages must be present and must be an array. The entry with a trailing 3 shows that one
    // element that is not an object rejects the whole snapshot, even though a good message stands
    // before it.
    for (const std::string& bytes : std::vector<std::string>{"", "not json", "[]", "{}", R"({"sessionId":"s"})", R"({"messages":{}})",
                                    R"({"messages":[{"id":"a","type":"user","content":"x"}, 3]})",
                                    R"({"messages":[{"id":"a","type":"user","content":"x"}])" /* truncated */}) {
        EXPECT_FALSE(parse(bytes)) << bytes;
    }
}

TEST_F(GeminiCLIParserTest, EmptyMessagesGiveASnapshotWithoutEvents) {
    const auto result = snapshot({{"sessionId", "s"}, {"messages", json::array()}, {"summary", "Named"},
                                  {"startTime", "2025-01-02T03:04:05.5Z"}, {"lastUpdated", "2025-01-02T03:05:05Z"}});
    EXPECT_EQ(result.sessionID, "s");
    EXPECT_EQ(result.title, "Named");
    // 2025-01-02T03:04:05.5Z is 1735787045 in whole seconds, so the half second is dropped. The
    // update time lies one minute later, at 1735787105.
    EXPECT_EQ(result.createdAt, 1735787045);
    EXPECT_EQ(result.updatedAt, 1735787105);
    EXPECT_TRUE(result.events.empty());
    // A summary of the wrong type and an unreadable start time do not reject the snapshot. With no
    // user text to fall back on, the title simply stays empty.
    EXPECT_FALSE(snapshot({{"messages", json::array()}, {"summary", 4}, {"startTime", "yesterday"}}).title);
}

TEST_F(GeminiCLIParserTest, MessagesBecomeEventsWithTypedBlocks) {
    const std::string longResult(70000, 'r');
    // The nested braces follow nlohmann's rule: a list made only of pairs that start with a string
    // becomes an object, other lists become arrays. Adding or removing one level of braces can
    // therefore change the shape of the document without a compile error.
    const json document{
        {"sessionId", "s"},
        {"messages",
         {{{"id", "u1"}, {"type", "user"}, {"timestamp", "2025-01-02T03:04:05Z"},
           {"content", {{{"text", ""}}, {{"inlineData", {{"mimeType", "image/png"}, {"data", "AAAA"}}}}, {{"text", "data:image/x"}}}}},
          {{"id", "e1"}, {"type", "error"}, {"content", "boom"}},
          {{"type", "user"}, {"content", "no id"}},
          {{"id", "g1"}, {"type", "gemini"}, {"model", "gemini-2.5-pro"}, {"content", "Answer"},
           {"thoughts", {{{"subject", "Plan"}}, {{"description", ""}, {"subject", "ignored"}}, {{"description", "Check"}, {"subject", "S"}}}},
           {"toolCalls",
            {{{"id", "t1"}, {"name", "read_file"}, {"args", {{"path", "/a"}}}, {"result", {{{"functionResponse", {{"response", {{"output", "text"}}}}}}}}},
             {{"name", "shell"}},
             {{"name", "big"}, {"args", "x"}, {"result", longResult}},
             {{"id", "t4"}, {"result", {{"inlineData", {{"data", "AAAA"}}}}}}}}},
          {{"id", "i1"}, {"type", "info"}, {"content", "Request cancelled."}},
          {{"id", "g2"}, {"type", "gemini"}, {"content", {{{"text", "array content"}}}}}}}};
    const auto result = snapshot(document);
    // Three of the six messages give no event: the one of type error, the one without an id, and
    // the gemini message whose content is an array instead of a string.
    ASSERT_EQ(result.events.size(), 3u);

    const auto& user = *result.events[0].message;
    EXPECT_EQ(user.id, messageID("s", "u1"));
    EXPECT_EQ(user.sourceMessageID, "u1");
    EXPECT_EQ(user.role, MessageRole::user);
    EXPECT_EQ(user.sequence, 0);
    EXPECT_EQ(user.createdAt, 1735787045);
    // The empty text part yields no block, but it still counts as a position. That is why the
    // image id below ends in 1 and the text id in 2, not 0 and 1.
    ASSERT_EQ(user.blocks.size(), 2u);
    EXPECT_EQ(user.blocks[0].type, ContentBlockType::image);
    // The base64 data is replaced by a fixed note, so image bytes do not reach the block content.
    EXPECT_EQ(user.blocks[0].content, "[Image payload omitted]");
    EXPECT_EQ(user.blocks[0].id, sha256Hex(user.id + "|image|1"));
    EXPECT_EQ(user.blocks[1].content, "data:image/x");  // text parts are taken as they stand
    EXPECT_EQ(user.blocks[1].id, sha256Hex(user.id + "|text|2"));
    EXPECT_EQ(result.events[0].sessionID, "s");
    EXPECT_EQ(result.events[0].cwd, "/home/me/app");
    EXPECT_EQ(result.events[0].title, "data:image/x");

    const auto& assistant = *result.events[1].message;
    EXPECT_EQ(assistant.sequence, 3);  // skipped messages keep their positions
    EXPECT_EQ(assistant.role, MessageRole::assistant);
    EXPECT_EQ(assistant.model, "gemini-2.5-pro");
    // Although the user event before it has a title, the assistant event carries none.
    EXPECT_FALSE(result.events[1].title);
    std::vector<std::pair<ContentBlockType, std::string>> blocks;
    for (const auto& block : assistant.blocks) blocks.emplace_back(block.type, block.content);
    // Of the 70000 characters, 49152 are kept and the 20848 in the middle give way to the marker.
    const std::string truncated = std::string(24576, 'r') + std::string(truncationMarker) + std::string(24576, 'r');
    // The answer comes first, then the thoughts, then each tool call directly followed by its
    // result if it has one. A thought uses its description and takes the subject only when there
    // is no description, so the empty description yields no block instead of "ignored". Structured
    // arguments are written as JSON with escaped slashes, a string argument is taken without
    // quotes, and missing arguments leave an empty call block.
    EXPECT_EQ(blocks, (std::vector<std::pair<ContentBlockType, std::string>>{
                          {ContentBlockType::text, "Answer"},
                          {ContentBlockType::thinking, "Plan"},
                          {ContentBlockType::thinking, "Check"},
                          {ContentBlockType::toolCall, R"({"path":"\/a"})"},
                          {ContentBlockType::toolResult, R"({"functionResponse":{"response":{"output":"text"}}})"},
                          {ContentBlockType::toolCall, ""},
                          {ContentBlockType::toolCall, "x"},
                          {ContentBlockType::toolResult, truncated},
                          {ContentBlockType::toolCall, ""},
                          {ContentBlockType::toolResult, "[Image payload omitted]"},
                      }));
    EXPECT_EQ(assistant.blocks[0].id, sha256Hex(assistant.id + "|content"));
    // The 2 is the thought's position in the source list. Check is the second thought block, but
    // the thought skipped before it is still counted.
    EXPECT_EQ(assistant.blocks[2].id, sha256Hex(assistant.id + "|thought|2"));
    EXPECT_EQ(assistant.blocks[3].id, sha256Hex(assistant.id + "|t1|call"));
    EXPECT_EQ(assistant.blocks[4].id, sha256Hex(assistant.id + "|t1|result"));
    EXPECT_EQ(assistant.blocks[4].toolName, "read_file");
    EXPECT_EQ(assistant.blocks[4].toolCallID, "t1");
    // A call without an id is known by its position in toolCalls, here 1. The same substitute goes
    // into the block ids, as |2|call and |2|result show for the next call.
    EXPECT_EQ(assistant.blocks[5].toolCallID, "1");
    EXPECT_EQ(assistant.blocks[6].id, sha256Hex(assistant.id + "|2|call"));
    EXPECT_EQ(assistant.blocks[7].id, sha256Hex(assistant.id + "|2|result"));
    EXPECT_TRUE(assistant.blocks[7].truncated);
    // Size and hash describe the full result before the cut, so the stored excerpt can still be
    // matched to the original.
    EXPECT_EQ(assistant.blocks[7].originalSize, 70000);
    EXPECT_EQ(assistant.blocks[7].contentHash, sha256Hex(longResult));
    EXPECT_FALSE(assistant.blocks[6].truncated);

    const auto& info = *result.events[2].message;
    EXPECT_EQ(info.role, MessageRole::system);
    ASSERT_EQ(info.blocks.size(), 1u);
    // The notice is stored under the system role with an error block, while the message of type
    // error above gave no event at all.
    EXPECT_EQ(info.blocks[0].type, ContentBlockType::error);
    EXPECT_EQ(info.blocks[0].id, sha256Hex(info.id + "|content"));
    EXPECT_EQ(info.sequence, 4);
}

TEST_F(GeminiCLIParserTest, RunningTitleComesFromTheFirstUserTextAndSummaryWins) {
    const json messages{{{"id", "u1"}, {"type", "user"}, {"content", {{{"inlineData", {{"data", "A"}}}}}}},
                        {{"id", "u2"}, {"type", "user"}, {"content", std::string(130, 'a')}},
                        {{"id", "u3"}, {"type", "user"}, {"content", "later"}}};
    const auto result = snapshot({{"messages", messages}});
    ASSERT_EQ(result.events.size(), 3u);
    // The title grows as messages are read and is not filled in backwards: the image-only message
    // comes before any user text and stays untitled.
    EXPECT_FALSE(result.events[0].title);
    // The 130 characters are cut to 120. The later message keeps this title instead of replacing
    // it with its own text.
    EXPECT_EQ(result.events[1].title, std::string(120, 'a'));
    EXPECT_EQ(result.events[2].title, std::string(120, 'a'));
    EXPECT_EQ(result.title, std::string(120, 'a'));
    // An empty summary counts as no summary, so the title from the user text stands.
    EXPECT_EQ(snapshot({{"messages", messages}, {"summary", ""}}).title, std::string(120, 'a'));
    EXPECT_EQ(snapshot({{"messages", messages}, {"summary", "Sum"}}).title, "Sum");
}

TEST_F(GeminiCLIParserTest, SnapshotWithoutSessionIdUsesTheCallersId) {
    const auto result = snapshot({{"messages", {{{"id", "u1"}, {"type", "user"}, {"content", "hi"}}}}});
    EXPECT_EQ(result.sessionID, "fallback");
    ASSERT_EQ(result.events.size(), 1u);
    EXPECT_EQ(result.events[0].sessionID, "fallback");
    // The fallback id also goes into the message hash, so the same message gets another id if the
    // caller passes a different fallback.
    EXPECT_EQ(result.events[0].message->id, messageID("fallback", "u1"));
}

}  // namespace
}  // namespace vellowstrand
