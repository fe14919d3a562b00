/*
 * Turns one line of a rollout file into at most one event. Session and context records yield only
 * a session id or working directory; response items and event messages go through messageEvent,
 * which fixes the ids, picks a role and blocks by payload type, and drops what is empty or has the
 * system role. User turns take a further step that removes injected context, may replace the
 * message id and sets a title. Nothing is remembered between lines: ids are built from the line's
 * content and the session id alone.
 */
#include "sources/CodexParser.hpp"

#include <array>
#include <string>
#include <vector>

#include "ingest/Identifiers.hpp"
#include "ingest/SessionTitle.hpp"
#include "platform/JsonText.hpp"
#include "platform/Rfc3339.hpp"
#include "platform/Sha256.hpp"
#include "platform/Unicode.hpp"
#include "ingest/SourceBlocks.hpp"
#include "sources/ToolValueText.hpp"

namespace vellowstrand {

namespace {

constexpr SourceKind source = SourceKind::codex;
// A user turn's two copies carry times that may differ below the second.
constexpr size_t userTurnTimeCharacters = 19;

// The payload's fields; a missing or non-object payload reads as an empty one.
class Payload {
public:
    explicit Payload(std::optional<JsonObject> object) : object_(object) {}

    std::optional<JsonElement> member(std::string_view key) const {
        return object_ ? jsonMember(*object_, key) : std::nullopt;
    }
    std::optional<std::string> text(std::string_view key) const {
        return object_ ? jsonOwnedString(*object_, key) : std::nullopt;
    }

private:
    std::optional<JsonObject> object_;
};

// Lives only during one parseLine call: the line and session id are views of the caller's text,
// and the payload reads from the document that parseLine holds.
struct Record {
    std::string_view line;
    std::string_view sourceSessionID;
    Payload payload;
    std::optional<std::string> timestamp;
};

// A missing or unknown role becomes system, and messageEvent discards system messages, so such
// records give no event.
MessageRole messageRole(const std::optional<std::string>& role) {
    if (role == "user") return MessageRole::user;
    if (role == "assistant") return MessageRole::assistant;
    if (role == "tool") return MessageRole::tool;
    return MessageRole::system;
}

bool isToolOutput(std::string_view payloadType) {
    return payloadType == "function_call_output" || payloadType == "custom_tool_call_output";
}

// The payload's own id; else its call id, which a call and its output share, so the output
// takes it with a suffix; else the digest of the line.
std::string itemID(const Record& record, std::string_view payloadType) {
    if (auto id = record.payload.text("id")) {
        return *id;
    }
    if (auto callID = record.payload.text("call_id")) {
        return isToolOutput(payloadType) ? *callID + "|output" : *callID;
    }
    // Two identical lines share this id; any difference in the line, even in spacing, gives
    // another.
    return sha256Hex(record.line);
}

// The reverse of itemID's order: the call id comes first, because it is what ties an output to its
// call.
std::optional<std::string> toolCallID(const Payload& payload) {
    if (auto callID = payload.text("call_id")) {
        return callID;
    }
    return payload.text("id");
}

std::optional<NormalizedBlock> contentItemBlock(size_t position, JsonElement item, const std::string& messageID) {
    const auto object = jsonObject(item);
    if (!object) {
        return std::nullopt;
    }
    const std::string type(jsonString(*object, "type").value_or(""));
    // The position keeps two items of the same type apart within one message.
    std::string id = blockIdentifier(messageID, std::to_string(position) + "|" + type);
    if (type == "input_text" || type == "output_text" || type == "text") {
        return makeWholeBlock(ContentBlockType::text, std::string(jsonString(*object, "text").value_or("")),
                              std::move(id));
    }
    if (type == "input_image" || type == "image" || type == "image_url") {
        return makeWholeBlock(ContentBlockType::image, std::string(imagePayloadOmittedText), std::move(id));
    }
    return std::nullopt;
}

std::vector<NormalizedBlock> contentBlocks(std::optional<JsonElement> content, const std::string& messageID) {
    std::vector<NormalizedBlock> blocks;
    if (const auto items = content ? jsonArray(*content) : std::nullopt) {
        size_t position = 0;
        for (JsonElement item : *items) {
            // The position advances for skipped items too, so a block's id depends on its place in
            // the array, not on which of its neighbours gave blocks.
            if (auto block = contentItemBlock(position++, item, messageID)) {
                blocks.push_back(std::move(*block));
            }
        }
        return blocks;
    }
    // Content that is not an array, such as a plain string, becomes at most one block, so its id
    // needs no position.
    std::string text = toolValueText(content, ImageObjectRule::codex);
    if (!text.empty()) {
        blocks.push_back(makeWholeBlock(ContentBlockType::text, std::move(text), sha256Hex(messageID)));
    }
    return blocks;
}

std::vector<NormalizedBlock> reasoningBlocks(std::optional<JsonElement> summary, const std::string& messageID) {
    std::vector<NormalizedBlock> blocks;
    const auto items = summary ? jsonArray(*summary) : std::nullopt;
    if (!items) {
        return blocks;
    }
    for (JsonElement item : *items) {
        // One item that is not an object discards the whole summary; this check is also what lets
        // the loop below dereference jsonObject without a test.
        if (!jsonObject(item)) {
            return {};
        }
    }
    size_t position = 0;
    for (JsonElement item : *items) {
        const auto text = jsonString(*jsonObject(item), "text");
        if (text && !text->empty()) {
            blocks.push_back(makeWholeBlock(ContentBlockType::thinking, std::string(*text),
                                            blockIdentifier(messageID, "summary|" + std::to_string(position))));
        }
        // Counted even for an item without text: of the texts "" and "x", the one block made has
        // the key "summary|1".
        ++position;
    }
    return blocks;
}

NormalizedBlock toolCallBlock(const Payload& payload, const std::string& messageID) {
    // "arguments" wins whenever it is present, null included.
    const auto arguments = payload.member("arguments");
    const auto input = arguments ? arguments : payload.member("input");
    NormalizedBlock block = makeWholeBlock(ContentBlockType::toolCall, toolValueText(input, ImageObjectRule::codex),
                                           blockIdentifier(messageID, "call"));
    block.toolName = payload.text("name");
    block.toolCallID = toolCallID(payload);
    return block;
}

NormalizedBlock toolResultBlock(const Payload& payload, const std::string& messageID,
                                const ContentTruncationPolicy& policy) {
    // Tool output is the one kind of block made under the truncation policy; calls, reasoning and
    // messages are made whole.
    return makeNormalizedBlock(ContentBlockType::toolResult,
                               toolValueText(payload.member("output"), ImageObjectRule::codex), std::nullopt,
                               toolCallID(payload), messageID + "|output", StoredContent::truncated, policy);
}

std::string joinedContents(const std::vector<NormalizedBlock>& blocks) {
    std::string joined;
    for (size_t index = 0; index < blocks.size(); ++index) {
        if (index > 0) joined += '\n';
        joined += blocks[index].content;
    }
    return joined;
}

// Drops Codex's context blocks and keys the turn by its time and text, so that its response-item
// and event-message copies get one message id. False when nothing of the turn is left.
bool applyUserTurnRules(NormalizedMessage& message, std::optional<std::string>& title, const Record& record) {
    // Blocks are tested one by one first, so context sent beside a real prompt goes and the prompt
    // stays.
    std::erase_if(message.blocks, [](const NormalizedBlock& block) { return CodexParser::isInjectedContext(block.content); });
    if (message.blocks.empty()) {
        return false;
    }
    // Context may also be split over blocks: "<turn_aborted>" and "</turn_aborted>" each pass
    // alone, but joined by a line feed they match.
    const std::string joined = joinedContents(message.blocks);
    if (CodexParser::isInjectedContext(joined)) {
        return false;
    }
    if (record.timestamp) {
        // The 19 characters kept are the length of YYYY-MM-DDThh:mm:ss, so fractions of a second
        // and the zone stay out of the key. A turn without a timestamp keeps the id that itemID
        // gave it.
        const std::string userKey = sha256Hex("codex-user|" +
                                              std::string(firstGraphemes(*record.timestamp, userTurnTimeCharacters)) +
                                              "|" + joined);
        message.id = messageIdentifier(source, record.sourceSessionID, userKey);
        message.sourceMessageID = userKey;
    }
    // Taken once the context blocks are gone, so that none of them can become the title.
    title = SessionTitle::ofFirstTextBlock(message.blocks);
    return true;
}

struct RoleAndBlocks {
    MessageRole role = MessageRole::system;
    std::vector<NormalizedBlock> blocks;
};

std::optional<RoleAndBlocks> roleAndBlocks(const Record& record, std::string_view payloadType,
                                           const std::string& messageID, bool isLegacyFork,
                                           const ContentTruncationPolicy& policy) {
    const Payload& payload = record.payload;
    if (payloadType == "message") {
        const MessageRole role = messageRole(payload.text("role"));
        // Only the response-item copy is dropped; user turns that arrive as user_message events
        // are still taken below.
        if (isLegacyFork && role == MessageRole::user) {
            return std::nullopt;
        }
        const auto phase = payload.text("phase");
        // Assistant messages of a phase other than the final answer are left out; a missing or
        // empty phase lets the message through.
        if (role == MessageRole::assistant && phase && !phase->empty() && *phase != "final_answer") {
            return std::nullopt;
        }
        return RoleAndBlocks{role, contentBlocks(payload.member("content"), messageID)};
    }
    if (payloadType == "reasoning") {
        return RoleAndBlocks{MessageRole::assistant, reasoningBlocks(payload.member("summary"), messageID)};
    }
    if (payloadType == "function_call" || payloadType == "custom_tool_call") {
        return RoleAndBlocks{MessageRole::assistant, {toolCallBlock(payload, messageID)}};
    }
    if (isToolOutput(payloadType)) {
        return RoleAndBlocks{MessageRole::tool, {toolResultBlock(payload, messageID, policy)}};
    }
    if (payloadType == "user_message") {
        return RoleAndBlocks{MessageRole::user,
                             {makeWholeBlock(ContentBlockType::text,
                                             toolValueText(payload.member("message"), ImageObjectRule::codex),
                                             sha256Hex(messageID))}};
    }
    return std::nullopt;
}

std::optional<ParsedSourceRecord> messageEvent(const Record& record, bool isLegacyFork,
                                              const ContentTruncationPolicy& policy) {
    const std::string payloadType = record.payload.text("type").value_or("");
    // The ids come first because the block ids are derived from the message id.
    const std::string sourceMessageID = itemID(record, payloadType);
    const std::string messageID = messageIdentifier(source, record.sourceSessionID, sourceMessageID);
    auto chosen = roleAndBlocks(record, payloadType, messageID, isLegacyFork, policy);
    if (!chosen) {
        return std::nullopt;
    }
    // Empty blocks go before the emptiness test, so a message made of nothing else gives no event.
    std::erase_if(chosen->blocks, [](const NormalizedBlock& block) { return block.content.empty(); });
    if (chosen->blocks.empty() || chosen->role == MessageRole::system) {
        return std::nullopt;
    }
    ParsedSourceRecord event;
    NormalizedMessage message;
    message.id = messageID;
    message.sourceMessageID = sourceMessageID;
    message.role = chosen->role;
    message.model = record.payload.text("model");
    message.createdAt = record.timestamp ? parseRfc3339Seconds(*record.timestamp) : std::nullopt;
    message.blocks = std::move(chosen->blocks);
    // Runs after the fields are set, as it filters the blocks and may overwrite both ids. Other
    // roles are not searched for injected context.
    if (message.role == MessageRole::user && !applyUserTurnRules(message, event.title, record)) {
        return std::nullopt;
    }
    event.message = std::move(message);
    return event;
}

// The opening tag is matched by name without its closing bracket, so attributes may follow:
// "<turn_aborted a=1>x</turn_aborted>" matches. The end tag must be exact.
bool isWrappedInTag(std::string_view text, std::string_view tag) {
    return text.starts_with("<") && text.substr(1).starts_with(tag) &&
           text.ends_with("</" + std::string(tag) + ">");
}

}  // namespace

// Text counts as context only when it both begins and ends with the marks, white space aside; a
// prompt that merely mentions a tag in its middle is kept.
bool CodexParser::isInjectedContext(std::string_view text) {
    static constexpr std::array<std::string_view, 4> tags = {"environment_context", "recommended_plugins",
                                                             "turn_aborted", "in-app-browser-context"};
    const std::string_view trimmed = trimWhitespaceAndNewlines(text);
    for (auto tag : tags) {
        if (isWrappedInTag(trimmed, tag)) {
            return true;
        }
    }
    // All three marks are needed, so a prompt that only quotes the heading is not taken for
    // context.
    return trimmed.starts_with("# AGENTS.md instructions for ") &&
           trimmed.find("\n<INSTRUCTIONS>") != std::string_view::npos && trimmed.ends_with("</INSTRUCTIONS>");
}

std::optional<ParsedSourceRecord> CodexParser::parseLine(std::string_view line, std::string_view sourceSessionID,
                                                        bool isLegacyFork) const {
    const JsonDocument document(line);
    const auto root = document.rootObject();
    // A line without a root object, or with an empty one, gives no event.
    if (!root || root->size() == 0) {
        return std::nullopt;
    }
    const auto type = jsonString(*root, "type");
    if (!type) {
        return std::nullopt;
    }
    const auto timestamp = jsonString(*root, "timestamp");
    const Record record{line, sourceSessionID, Payload(jsonObject(*root, "payload")),
                        timestamp ? std::optional<std::string>(std::string(*timestamp)) : std::nullopt};
    if (*type == "session_meta") {
        ParsedSourceRecord event;
        event.sessionID = record.payload.text("id");
        // The same fallback order as in CodexAdapter's metadata, so that both take the same id
        // from a record.
        if (!event.sessionID) event.sessionID = record.payload.text("session_id");
        event.cwd = record.payload.text("cwd");
        return event;
    }
    if (*type == "turn_context") {
        ParsedSourceRecord event;
        event.cwd = record.payload.text("cwd");
        return event;
    }
    if (*type == "response_item" || *type == "event_msg") {
        // Both record types share one path, since each can hold a copy of the same user turn; the
        // payload's type decides what is built.
        return messageEvent(record, isLegacyFork, truncationPolicy_);
    }
    return std::nullopt;
}

}  // namespace vellowstrand
