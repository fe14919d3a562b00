/*
 * Parsing takes a whole snapshot document and yields its session facts and one event for each
 * usable message. The session id is settled first, since message ids are built from it and block
 * ids from the message ids. For each message, three helpers append to one block list in a fixed
 * order: content, thoughts, then tool calls with their results. Unusable messages are skipped one
 * by one, but a document without a proper message array gives no snapshot, which the importer
 * reports as invalid.
 */
#include "sources/GeminiCLIParser.hpp"

#include <vector>

#include "ingest/Identifiers.hpp"
#include "ingest/SessionTitle.hpp"
#include "platform/JsonText.hpp"
#include "platform/Rfc3339.hpp"
#include "ingest/SourceBlocks.hpp"
#include "sources/ToolValueText.hpp"

namespace vellowstrand {

namespace {

constexpr SourceKind source = SourceKind::geminiCLI;

std::optional<Timestamp> timeOf(JsonObject object, std::string_view key) {
    // A time that is missing, not a string or not readable as RFC 3339 is simply absent; it does
    // not reject the snapshot.
    const auto value = jsonString(object, key);
    return value ? parseRfc3339Seconds(*value) : std::nullopt;
}

// An array whose every element is an object; any other value counts as absent.
std::optional<JsonArray> arrayOfObjects(std::optional<JsonElement> value) {
    const auto array = value ? jsonArray(*value) : std::nullopt;
    if (!array) {
        return std::nullopt;
    }
    // It is all or nothing: one stray element in "messages" rejects the snapshot, and one in
    // "toolCalls" drops all calls of that message. Callers can therefore treat each element as an
    // object without checking again. An empty array passes.
    for (JsonElement element : *array) {
        if (!jsonObject(element)) {
            return std::nullopt;
        }
    }
    return array;
}

// Types are matched exactly, and one without a role makes the parser skip the message.
std::optional<MessageRole> roleOfType(std::string_view type) {
    if (type == "user") return MessageRole::user;
    if (type == "gemini") return MessageRole::assistant;
    if (type == "info") return MessageRole::system;
    return std::nullopt;
}

void appendContentBlocks(std::vector<NormalizedBlock>& blocks, JsonObject message, MessageRole role,
                         const std::string& messageID) {
    // Only user content is read as a list of parts. When there is such a list, even an empty one,
    // the plain string form below is not tried.
    const auto parts = role == MessageRole::user ? arrayOfObjects(jsonMember(message, "content")) : std::nullopt;
    if (parts) {
        size_t position = 0;
        for (JsonElement element : *parts) {
            const JsonObject part(element);
            // The index is the part's place in the array and also counts parts that give no block:
            // a text, an empty text and an image give "text|0" and "image|2". A part with text is
            // stored as text even if it is an image part too.
            const std::string index = std::to_string(position++);
            if (auto partText = jsonString(part, "text"); partText && !partText->empty()) {
                blocks.push_back(
                    makeWholeBlock(ContentBlockType::text, std::string(*partText), blockIdentifier(messageID, "text|" + index)));
            } else if (isImagePart(part)) {
                blocks.push_back(makeWholeBlock(ContentBlockType::image, std::string(imagePayloadOmittedText),
                                                blockIdentifier(messageID, "image|" + index)));
            }
        }
        return;
    }
    if (auto content = jsonOwnedString(message, "content"); content && !content->empty()) {
        // The "info" messages, which have the system role, are stored as error blocks.
        const auto type = role == MessageRole::system ? ContentBlockType::error : ContentBlockType::text;
        blocks.push_back(makeWholeBlock(type, std::move(*content), blockIdentifier(messageID, "content")));
    }
}

void appendThinkingBlocks(std::vector<NormalizedBlock>& blocks, JsonObject message, const std::string& messageID) {
    const auto thoughts = arrayOfObjects(jsonMember(message, "thoughts"));
    if (!thoughts) {
        return;
    }
    size_t position = 0;
    for (JsonElement element : *thoughts) {
        const JsonObject thought(element);
        auto thoughtText = jsonOwnedString(thought, "description");
        // The subject stands in only for a missing description; an empty description gives no
        // block.
        if (!thoughtText) thoughtText = jsonOwnedString(thought, "subject");
        if (thoughtText && !thoughtText->empty()) {
            blocks.push_back(makeWholeBlock(ContentBlockType::thinking, std::move(*thoughtText),
                                            blockIdentifier(messageID, "thought|" + std::to_string(position))));
        }
        // Skipped thoughts count too, so the number in a block id is the thought's place in the
        // array.
        ++position;
    }
}

void appendToolBlocks(std::vector<NormalizedBlock>& blocks, JsonObject message, const std::string& messageID,
                      const ContentTruncationPolicy& policy) {
    const auto calls = arrayOfObjects(jsonMember(message, "toolCalls"));
    if (!calls) {
        return;
    }
    size_t position = 0;
    for (JsonElement element : *calls) {
        const JsonObject call(element);
        // The key ties a call to its result: both blocks carry it as their tool call id and in
        // their block ids. A call without an id takes its place in the array, so the second call
        // gets "1".
        const std::string key = jsonOwnedString(call, "id").value_or(std::to_string(position));
        ++position;
        const auto name = jsonOwnedString(call, "name");
        // A call is kept even without arguments: it shows that the tool ran.
        NormalizedBlock callBlock =
            makeWholeBlock(ContentBlockType::toolCall, toolValueText(jsonMember(call, "args"), ImageObjectRule::geminiCLI),
                           blockIdentifier(messageID, key + "|call"));
        callBlock.toolName = name;
        callBlock.toolCallID = key;
        blocks.push_back(std::move(callBlock));
        std::string result = toolValueText(jsonMember(call, "result"), ImageObjectRule::geminiCLI);
        if (!result.empty()) {
            // Results are the only blocks here that go through the truncation policy; the others
            // are made whole. An empty result adds no block, so the call then stands alone.
            blocks.push_back(makeNormalizedBlock(ContentBlockType::toolResult, std::move(result), name, key,
                                                 messageID + "|" + key + "|result", StoredContent::truncated,
                                                 policy));
        }
    }
}

}  // namespace

std::optional<ParsedGeminiSnapshot> GeminiCLIParser::parse(std::string_view bytes, std::string_view fallbackSessionID,
                                                           const std::optional<std::string>& cwd) const {
    const JsonDocument document(bytes);
    const auto root = document.rootObject();
    // An empty object is refused, but an object whose "messages" array is empty gives a snapshot
    // without events.
    if (!root || root->size() == 0) {
        return std::nullopt;
    }
    const auto messages = arrayOfObjects(jsonMember(*root, "messages"));
    if (!messages) {
        return std::nullopt;
    }
    ParsedGeminiSnapshot snapshot;
    // The document's own id wins over the one found at discovery, so the two may differ; the
    // importer checks both for a block.
    snapshot.sessionID = jsonOwnedString(*root, "sessionId").value_or(std::string(fallbackSessionID));
    std::optional<std::string> runningTitle;
    std::int64_t position = -1;
    for (JsonElement element : *messages) {
        // Counting before any skip makes the sequence the place in the file: a user message, one
        // of unknown type and a reply get 0, skipped and 2.
        ++position;
        const JsonObject object(element);
        const auto id = jsonOwnedString(object, "id");
        const auto type = jsonString(object, "type");
        const auto knownRole = type ? roleOfType(*type) : std::nullopt;
        if (object.size() == 0 || !id || !knownRole) {
            continue;
        }
        const MessageRole role = *knownRole;
        NormalizedMessage message;
        message.id = messageIdentifier(source, snapshot.sessionID, *id);
        appendContentBlocks(message.blocks, object, role, message.id);
        appendThinkingBlocks(message.blocks, object, message.id);
        appendToolBlocks(message.blocks, object, message.id, truncationPolicy_);
        // Dropped before the title step, so a message without blocks adds neither an event nor a
        // title.
        if (message.blocks.empty()) {
            continue;
        }
        ParsedSourceRecord event;
        if (role == MessageRole::user) {
            // Each user message is tried until one gives a title; later ones repeat that title on
            // their events. This reads the blocks, so it must come before the message is moved
            // into the event.
            if (!runningTitle) runningTitle = SessionTitle::ofFirstTextBlock(message.blocks);
            event.title = runningTitle;
        }
        message.sourceMessageID = *id;
        message.role = role;
        message.model = jsonOwnedString(object, "model");
        message.createdAt = timeOf(object, "timestamp");
        message.sequence = position;
        event.sessionID = snapshot.sessionID;
        event.cwd = cwd;
        event.message = std::move(message);
        snapshot.events.push_back(std::move(event));
    }
    const auto summary = jsonOwnedString(*root, "summary");
    // A summary that is not empty replaces the title taken from the messages, but only for the
    // session; the events keep theirs.
    snapshot.title = summary && !summary->empty() ? summary : runningTitle;
    snapshot.createdAt = timeOf(*root, "startTime");
    // The importer compares this time to choose between copies of one chat, and an absent time
    // ranks below any present one. An absent start time is replaced there by the earliest message
    // time.
    snapshot.updatedAt = timeOf(*root, "lastUpdated");
    return snapshot;
}

}  // namespace vellowstrand
