/*
 * Calls OpenCodeParser directly on small JSON exports and compares the snapshot it returns, with
 * no database or command involved. Each parse takes two inputs, the export text and the listed
 * session, and the listing fills in what the export lacks. The helpers build the JSON, and the
 * expected ids are computed again from their seeds, so a change to the way ids are made fails
 * here. The tests go from single parts to truncation, refused exports, session facts and message
 * fields.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ingest/Identifiers.hpp"
#include "platform/Sha256.hpp"
#include "sources/OpenCodeParser.hpp"

namespace vellowstrand {
namespace {

using nlohmann::json;

// Title, folder and times differ from those in the test exports, so a result shows which of the
// two it came from.
OpenCodeSessionDescriptor listedSession() {
    return {.id = "ses_1",
            .title = "Listed title",
            .directory = "/listed/dir",
            .createdAt = OpenCodeTime(std::chrono::seconds(1000)),
            .updatedAt = OpenCodeTime(std::chrono::seconds(2000))};
}

json message(const std::string& id, const std::string& role, json parts, json extraInfo = json::object()) {
    json info = {{"id", id}, {"role", role}};
    // The extra fields are merged at the top level: a "time" given here is taken as a whole, and
    // an "id" or "role" would replace the one above.
    info.update(extraInfo);
    return {{"info", info}, {"parts", std::move(parts)}};
}

// Callers pass json::array({...}): a braced list of one object is that object under clang, an array
// under g++.
std::string exportOf(json messages, std::optional<json> info = std::nullopt) {
    // Without an info argument the key is missing altogether, which is not the same as an empty
    // object.
    json document = {{"messages", std::move(messages)}};
    if (info) {
        document["info"] = *info;
    }
    return document.dump();
}

std::string messageID(const std::string& sourceMessageID) {
    // The session id is that of listedSession(); the two have to stay equal or no expected id
    // would match.
    return messageIdentifier(SourceKind::openCode, "ses_1", sourceMessageID);
}

// What a case leaves out is expected to be absent, not ignored: a block with an unexpected tool
// name or file path fails the comparison.
struct ExpectedBlock {
    ContentBlockType type;
    std::string content;
    std::string idSeed;  // after "<message id>|"
    std::optional<std::string> toolName = std::nullopt;
    std::optional<std::string> toolCallID = std::nullopt;
    std::optional<std::string> filePath = std::nullopt;
};

// One part and the blocks it should give, in order. An empty list means that the part gives
// nothing, and so its message is dropped.
struct PartCase {
    std::string name;
    json part;
    std::vector<ExpectedBlock> blocks;
};

// The id seeds end in the kind of block, which keeps the call and the result of one tool part
// apart: "p|tool|call" and "p|tool|result". A tool part without a call id uses the part's id, and
// a subtask without an agent is named "subtask".
TEST(OpenCodeParserTest, EachKindOfPartBecomesItsBlocks) {
    using Type = ContentBlockType;
    // Stands in for image data so that it is never stored. It replaces an image inside a larger
    // output, a data URL given as text, and an image file. An output that is itself an image
    // object gives no block at all.
    const std::string omitted = "[Image payload omitted]";
    // A tool part with fixed name and ids, so that the cases differ by their state alone. Passing
    // nullptr makes the state a JSON null.
    const auto tool = [](json state, json extra = json::object()) {
        json part = {{"type", "tool"}, {"id", "p"}, {"tool", "bash"}, {"callID", "call_1"}, {"state", std::move(state)}};
        part.update(extra);
        return part;
    };
    // Output goes before error, and even an empty output hides the error while giving no block
    // itself. Structured values become JSON text with sorted keys and escaped slashes, so
    // {"b":1,"a":"x/y"} is stored as {"a":"x\/y","b":1}. An array output becomes one line for each
    // element with empty ones left out: "a", "", {"k":"v"}, 42 and true make four lines. A file is
    // known by its name, else by its URL, and gives nothing if it has neither.
    const std::vector<PartCase> cases = {
        {"text", {{"type", "text"}, {"id", "p"}, {"text", "Hello"}}, {{Type::text, "Hello", "p|text"}}},
        {"empty text", {{"type", "text"}, {"id", "p"}, {"text", ""}}, {}},
        {"reasoning", {{"type", "reasoning"}, {"id", "p"}, {"text", "Hmm"}}, {{Type::thinking, "Hmm", "p|reasoning"}}},
        {"tool with input and output",
         tool({{"input", {{"b", 1}, {"a", "x/y"}}}, {"output", "done"}, {"error", "ignored"}}),
         {{Type::toolCall, R"({"a":"x\/y","b":1})", "p|tool|call", "bash", "call_1"},
          {Type::toolResult, "done", "p|tool|result", "bash", "call_1"}}},
        {"tool with an error", tool({{"input", {{"a", 1}}}, {"error", "boom"}}),
         {{Type::toolCall, R"({"a":1})", "p|tool|call", "bash", "call_1"},
          {Type::error, "boom", "p|tool|error", "bash", "call_1"}}},
        {"empty output hides the error", tool({{"input", "ls"}, {"output", ""}, {"error", "boom"}}),
         {{Type::toolCall, "ls", "p|tool|call", "bash", "call_1"}}},
        {"only an error", tool({{"error", "failed"}}), {{Type::error, "failed", "p|tool|error", "bash", "call_1"}}},
        {"call id falls back to the part id", {{"type", "tool"}, {"id", "p"}, {"state", {{"input", "ls"}}}},
         {{Type::toolCall, "ls", "p|tool|call", std::nullopt, "p"}}},
        {"tool without state", tool(nullptr), {}},
        {"array output", tool({{"output", json::array({"a", "", {{"k", "v"}}, 42, true})}}),
         {{Type::toolResult, "a\n{\"k\":\"v\"}\n42\ntrue", "p|tool|result", "bash", "call_1"}}},
        {"output that is an image", tool({{"input", "shot"}, {"output", {{"inline_data", {{"data", "AAAA"}}}}}}),
         {{Type::toolCall, "shot", "p|tool|call", "bash", "call_1"}}},
        {"output holding an image",
         tool({{"output", {{"ok", true}, {"content", json::array({{{"image_url", "https://x"}}, "data:image/png;base64,AA"})}}}}),
         {{Type::toolResult, R"({"content":["[Image payload omitted]","[Image payload omitted]"],"ok":true})",
           "p|tool|result", "bash", "call_1"}}},
        {"an image type alone is no image", tool({{"input", {{"type", "image"}, {"name", "a"}}}}),
         {{Type::toolCall, R"({"name":"a","type":"image"})", "p|tool|call", "bash", "call_1"}}},
        {"image data output", tool({{"output", "data:image/png;base64,AAAA"}}),
         {{Type::toolResult, omitted, "p|tool|result", "bash", "call_1"}}},
        {"image file", {{"type", "file"}, {"id", "p"}, {"mime", "image/png"}, {"filename", "shot.png"}},
         {{Type::image, omitted, "p|file"}}},
        {"image data url", {{"type", "file"}, {"id", "p"}, {"mime", "application/octet-stream"}, {"url", "data:image/gif;base64,R0"}},
         {{Type::image, omitted, "p|file"}}},
        {"named file", {{"type", "file"}, {"id", "p"}, {"mime", "text/plain"}, {"filename", "a.c"}, {"url", "file:///a.c"}},
         {{Type::file, "a.c", "p|file", std::nullopt, std::nullopt, "a.c"}}},
        {"file known by its url", {{"type", "file"}, {"id", "p"}, {"mime", "text/plain"}, {"url", "file:///a.c"}},
         {{Type::file, "file:///a.c", "p|file", std::nullopt, std::nullopt, "file:///a.c"}}},
        {"file without a name", {{"type", "file"}, {"id", "p"}, {"mime", "text/plain"}}, {}},
        {"patch", {{"type", "patch"}, {"id", "p"}, {"files", {"/a.c", "/b.c"}}}, {{Type::file, "/a.c\n/b.c", "p|patch"}}},
        {"patch without files", {{"type", "patch"}, {"id", "p"}, {"files", json::array()}}, {}},
        {"subtask", {{"type", "subtask"}, {"id", "p"}, {"prompt", "Look it up"}, {"agent", "general"}},
         {{Type::toolCall, "Look it up", "p|subtask", "general"}}},
        {"bare subtask", {{"type", "subtask"}, {"id", "p"}}, {{Type::toolCall, "", "p|subtask", "subtask"}}},
        {"retry", {{"type", "retry"}, {"id", "p"}, {"error", {{"message", "rate limited"}}}},
         {{Type::error, R"({"message":"rate limited"})", "p|retry"}}},
        {"retry without error", {{"type", "retry"}, {"id", "p"}}, {{Type::error, "", "p|retry"}}},
        {"step marker", {{"type", "step-start"}, {"id", "p"}}, {}},
        {"part without type", {{"id", "p"}, {"text", "Hello"}}, {}},
    };
    const OpenCodeParser parser;
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Each part is parsed alone in its message, so an empty result can only come from that
        // part.
        const auto snapshot = parser.parse(exportOf(json::array({message("msg_1", "assistant", json::array({testCase.part}))})), listedSession());
        ASSERT_TRUE(snapshot);
        if (testCase.blocks.empty()) {
            // A message without any block is left out.
            EXPECT_TRUE(snapshot->messages.empty());
            continue;
        }
        ASSERT_EQ(snapshot->messages.size(), 1u);
        const auto& blocks = snapshot->messages[0].blocks;
        // Stops here on a wrong count, since the loop below indexes both lists with the same
        // number.
        ASSERT_EQ(blocks.size(), testCase.blocks.size());
        for (size_t index = 0; index < blocks.size(); ++index) {
            const auto& block = blocks[index];
            const auto& expected = testCase.blocks[index];
            EXPECT_EQ(block.type, expected.type);
            EXPECT_EQ(block.content, expected.content);
            // The stored id is the hash of message id, part key and kind, so parsing the same
            // export again gives the same ids.
            EXPECT_EQ(block.id, sha256Hex(messageID("msg_1") + "|" + expected.idSeed));
            EXPECT_EQ(block.toolName, expected.toolName);
            EXPECT_EQ(block.toolCallID, expected.toolCallID);
            EXPECT_EQ(block.filePath, expected.filePath);
            // Size and hash describe the text after images were replaced: an omitted image has the
            // 23 bytes of its placeholder, not those of the picture.
            EXPECT_EQ(block.originalSize, static_cast<std::int64_t>(expected.content.size()));
            EXPECT_EQ(block.contentHash, sha256Hex(expected.content));
            EXPECT_FALSE(block.truncated);
            EXPECT_FALSE(block.language);
            EXPECT_FALSE(block.extraJSON);
        }
    }
}

TEST(OpenCodeParserTest, OnlyToolOutputErrorsAndRetriesAreTruncated) {
    // The second number is what is kept at each end of a cut text, as the expected text below
    // shows.
    const OpenCodeParser parser(ContentTruncationPolicy{65536, 24576});
    // Different letters in the two halves show that the cut keeps both the beginning and the end.
    const std::string longText = std::string(50000, 'a') + std::string(50000, 'z');
    const auto snapshot = parser.parse(
        exportOf(json::array({message("msg_1", "assistant",
                                      {{{"type", "text"}, {"id", "t"}, {"text", longText}},
                                       {{"type", "tool"}, {"id", "o"}, {"state", {{"input", longText}, {"output", longText}}}},
                                       {{"type", "tool"}, {"id", "e"}, {"state", {{"error", longText}}}},
                                       {{"type", "retry"}, {"id", "r"}, {"error", longText}}})})),
        listedSession());
    ASSERT_TRUE(snapshot);
    const auto& blocks = snapshot->messages.at(0).blocks;
    // Four parts give five blocks, because the first tool part has an input and an output.
    ASSERT_EQ(blocks.size(), 5u);
    const std::string cut = std::string(24576, 'a') + "\n\n[... truncated by Vellowstrand ...]\n\n" + std::string(24576, 'z');
    // In block order: text, tool input, tool output, tool error, retry. The tool input is as long
    // as the output but stays whole.
    const std::vector<bool> truncated = {false, false, true, true, true};
    for (size_t index = 0; index < blocks.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(blocks[index].truncated, truncated[index]);
        EXPECT_EQ(blocks[index].content, truncated[index] ? cut : longText);
        // Size and hash are those of the full text even where the content was cut, so the block
        // still tells how long it was and whether two originals were equal.
        EXPECT_EQ(blocks[index].originalSize, 100000);
        EXPECT_EQ(blocks[index].contentHash, sha256Hex(longText));
    }
}

TEST(OpenCodeParserTest, ExportsWithoutAnArrayOfMessageObjectsGiveNoSnapshot) {
    const OpenCodeParser parser;
    // One message that is not an object spoils the whole export instead of being skipped. The last
    // case is well-formed JSON, but its number does not fit an integer, and that refuses the
    // export although nothing reads the field "n".
    for (const std::string bytes : {"", "not json", "[]", R"({"info":{}})", R"({"messages":{}})",
                                    R"({"messages":[{"info":{"id":"m","role":"user"}}, 3]})",
                                    R"({"messages":[], "n": 123456789012345678901234567890})"}) {
        EXPECT_FALSE(parser.parse(bytes, listedSession())) << bytes;
    }
    // The three bytes in front are the UTF-8 byte order mark, which must not make the export
    // unreadable. An empty list of messages is still a snapshot.
    EXPECT_TRUE(parser.parse("\xEF\xBB\xBF{\"messages\":[]}", listedSession()));
}

TEST(OpenCodeParserTest, SessionFactsComeFromTheExportElseFromTheListing) {
    const OpenCodeParser parser;
    // A title that is a number and a time that is a string count as missing, so the listing's
    // values are used and the export is not refused.
    const auto fromListing = parser.parse(exportOf(json::array(), json{{"title", 5}, {"time", "soon"}}), listedSession());
    ASSERT_TRUE(fromListing);
    EXPECT_EQ(fromListing->sessionID, "ses_1");
    EXPECT_EQ(fromListing->title, "Listed title");
    EXPECT_EQ(fromListing->cwd, "/listed/dir");
    EXPECT_EQ(fromListing->createdAt, listedSession().createdAt);
    EXPECT_EQ(fromListing->updatedAt, listedSession().updatedAt);

    // An empty title is still a title and beats the listing's. The two times are in different
    // units: 1700000000123 is read as milliseconds, 1700000001.5 as seconds, giving 1700000001500
    // milliseconds.
    const json info = {{"id", "ses_other"},
                       {"title", ""},
                       {"directory", "/exported"},
                       {"time", {{"created", 1700000000123}, {"updated", 1700000001.5}}}};
    const auto fromExport = parser.parse(exportOf(json::array(), info), listedSession());
    ASSERT_TRUE(fromExport);
    // The id of the listing stands even though the export names another, since message ids are
    // derived from it.
    EXPECT_EQ(fromExport->sessionID, "ses_1");
    EXPECT_EQ(fromExport->title, "");
    EXPECT_EQ(fromExport->cwd, "/exported");
    EXPECT_EQ(fromExport->createdAt, OpenCodeTime(std::chrono::milliseconds(1700000000123)));
    EXPECT_EQ(fromExport->updatedAt, OpenCodeTime(std::chrono::milliseconds(1700000001500)));
}

TEST(OpenCodeParserTest, MessagesKeepTheirPlaceRoleModelTimeAndParent) {
    const json text = json::array({{{"type", "text"}, {"text", "words"}}});
    const json times = {{"time", {{"created", 1700000000000}, {"completed", 1700000005000}}}};
    // Three of the seven messages give nothing: m1 has no role, m5 holds just a step marker, and
    // the parts of m6 are not an array. The unknown role "critic" of m4 does not drop its message.
    const json messages = json::array({
        message("m0", "user", text, times),
        {{"info", {{"id", "m1"}}}, {"parts", text}},
        message("m2", "assistant", text,
                {{"modelID", "big"}, {"parentID", "m0"}, {"time", {{"created", 1700000000000}, {"completed", 1700000005000}}}}),
        message("m3", "assistant", text, {{"model", {{"modelID", "nested"}}}, {"time", {{"created", 1700000000}}}}),
        message("m4", "critic", text),
        message("m5", "tool", json::array({{{"type", "step-finish"}}})),
        message("m6", "tool", "not an array"),
    });
    const auto snapshot = OpenCodeParser().parse(exportOf(messages), listedSession());
    ASSERT_TRUE(snapshot);
    // Checked before indexing, and proof that the three unusable messages are gone.
    ASSERT_EQ(snapshot->messages.size(), 4u);
    const auto& user = snapshot->messages[0];
    EXPECT_EQ(user.id, messageID("m0"));
    EXPECT_EQ(user.sourceMessageID, "m0");
    EXPECT_EQ(user.role, MessageRole::user);
    EXPECT_EQ(user.sequence, 0);
    // The user message has a completion time too, but its creation time is used.
    EXPECT_EQ(user.createdAt, 1700000000);
    EXPECT_FALSE(user.model);
    // A part without an id is keyed by its index.
    EXPECT_EQ(user.blocks.at(0).id, sha256Hex(messageID("m0") + "|0|text"));

    const auto& answer = snapshot->messages[1];
    // The sequence is the place in the export, so the dropped m1 leaves a gap: 0 is followed by 2.
    EXPECT_EQ(answer.sequence, 2);
    EXPECT_EQ(answer.role, MessageRole::assistant);
    // The same two times as the user message, but an answer is dated by its completion.
    EXPECT_EQ(answer.createdAt, 1700000005);
    EXPECT_EQ(answer.model, "big");
    EXPECT_EQ(answer.parentID, "m0");

    // The model may also stand inside a "model" object, and this message's time is given in
    // seconds and kept as it is.
    EXPECT_EQ(snapshot->messages[2].model, "nested");
    EXPECT_EQ(snapshot->messages[2].createdAt, 1700000000);
    // An unknown role is stored as system, and a message without times has no creation time
    // instead of a zero.
    EXPECT_EQ(snapshot->messages[3].role, MessageRole::system);
    EXPECT_EQ(snapshot->messages[3].sequence, 4);
    EXPECT_FALSE(snapshot->messages[3].createdAt);
}

TEST(OpenCodeParserTest, PartKeyIsTheDecimalIndexWhenThePartHasNoId) {
    // The step marker and the bare string give no block but still count, so the text is keyed "2".
    // Numbering the usable parts alone would give "0" and change the block's id.
    const json parts = json::array({{{"type", "step-start"}}, "not a part", {{"type", "text"}, {"text", "third"}}});
    const auto snapshot = OpenCodeParser().parse(exportOf(json::array({message("m", "user", parts)})), listedSession());
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->messages.at(0).blocks.at(0).id, sha256Hex(messageID("m") + "|2|text"));
}

}  // namespace
}  // namespace vellowstrand
