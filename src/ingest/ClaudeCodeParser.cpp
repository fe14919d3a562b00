/*
 * Turns one line of a session file into session facts and, when it has content that can be shown,
 * a message with typed blocks. Lines that are not user or assistant records are rejected first;
 * then the content is converted item by item, the role is chosen from the resulting blocks, and
 * the identifiers are derived last. Identifiers depend only on the line and the session id, so
 * parsing the same line again gives the same ones.
 */
#include "ingest/ClaudeCodeParser.hpp"

#include <string>
#include <vector>

#include "ingest/Identifiers.hpp"
#include "ingest/SessionTitle.hpp"
#include "ingest/SourceBlocks.hpp"
#include "platform/JsonText.hpp"
#include "platform/Rfc3339.hpp"
#include "platform/Sha256.hpp"

namespace vellowstrand {

namespace {

// Objects and arrays as JSON text; anything else cannot be written.
std::optional<std::string> containerJsonText(JsonElement value) {
    if (!isJsonContainer(value)) {
        return std::nullopt;
    }
    return writeJsonText(value);
}

// A tool result's content flattened to text.
std::string toolResultText(std::optional<JsonElement> content) {
    if (!content) {
        return {};
    }
    if (auto text = jsonString(*content)) {
        return std::string(*text);
    }
    if (auto items = jsonArray(*content)) {
        std::vector<std::string> parts;
        // Strings and "text" members are taken as they are, other objects as JSON, and the
        // remaining kinds are skipped: ["a", {"text": "b"}, 7] becomes "a" and "b" on two lines.
        for (auto item : *items) {
            if (auto text = jsonString(item)) {
                parts.emplace_back(*text);
            } else if (auto object = jsonObject(item)) {
                if (auto itemText = jsonString(*object, "text")) {
                    parts.emplace_back(*itemText);
                } else {
                    parts.push_back(writeJsonText(item));
                }
            }
        }
        std::string joined;
        for (size_t index = 0; index < parts.size(); ++index) {
            if (index > 0) joined += '\n';
            joined += parts[index];
        }
        return joined;
    }
    // A lone object is kept as JSON; a number, boolean or null gives empty text.
    return containerJsonText(*content).value_or(std::string());
}

// Gives nothing for an item that is not an object, is empty, or has a missing or unknown type; the
// caller then goes on with the next item.
std::optional<NormalizedBlock> contentItemBlock(size_t index, JsonElement item, std::string_view recordKey,
                                                const ContentTruncationPolicy& policy) {
    const auto object = jsonObject(item);
    if (!object || object->size() == 0) {
        return std::nullopt;
    }
    const auto kind = jsonString(*object, "type");
    if (!kind) {
        return std::nullopt;
    }
    std::optional<NormalizedBlock> block;
    if (*kind == "text") {
        block = makeWholeBlock(ContentBlockType::text, std::string(jsonString(*object, "text").value_or("")), {});
    } else if (*kind == "thinking") {
        block = makeWholeBlock(ContentBlockType::thinking, std::string(jsonString(*object, "thinking").value_or("")),
                               {});
    } else if (*kind == "tool_use") {
        const auto input = jsonMember(*object, "input");
        // Input that is absent or not an object or array is stored as an empty object, so the
        // block's text is JSON in each case.
        block = makeWholeBlock(ContentBlockType::toolCall,
                               (input ? containerJsonText(*input) : std::nullopt).value_or("{}"), {});
        block->toolName = jsonOwnedString(*object, "name");
        block->toolCallID = jsonOwnedString(*object, "id");
    } else if (*kind == "tool_result") {
        const bool isError = jsonBool(*object, "is_error") == true;
        // Of the kinds handled here only tool results go through the truncation policy; the others
        // are kept whole.
        block = makeTruncatedBlock(isError ? ContentBlockType::error : ContentBlockType::toolResult,
                                   toolResultText(jsonMember(*object, "content")), policy);
        block->toolCallID = jsonOwnedString(*object, "tool_use_id");
    } else if (*kind == "image") {
        // The image data is not stored: a fixed text takes its place and only the media type is
        // kept, "unknown" when the source does not name one.
        block = makeWholeBlock(ContentBlockType::image, std::string(imagePayloadOmittedText), {});
        std::optional<std::string_view> mediaType;
        if (auto source = jsonObject(*object, "source")) {
            mediaType = jsonString(*source, "media_type");
        }
        block->extraJSON = writeJsonText(nlohmann::json{{"media_type", std::string(mediaType.value_or("unknown"))}});
    } else {
        return std::nullopt;
    }
    // Provisional: the parser derives the final identifier from the message's.
    block->id = sha256Hex(std::string(recordKey) + "|" + std::to_string(index) + "|" + std::string(*kind));
    return block;
}

std::vector<NormalizedBlock> contentBlocks(std::optional<JsonElement> content, std::string_view recordKey,
                                           const ContentTruncationPolicy& policy) {
    std::vector<NormalizedBlock> blocks;
    if (!content) {
        return blocks;
    }
    if (auto text = jsonString(*content)) {
        auto block = makeWholeBlock(ContentBlockType::text, std::string(*text), {});
        // Content that is a plain string makes a single block, so the record key alone identifies
        // it.
        block.id = sha256Hex(recordKey);
        blocks.push_back(std::move(block));
    } else if (auto items = jsonArray(*content)) {
        size_t index = 0;
        for (auto item : *items) {
            if (auto block = contentItemBlock(index, item, recordKey, policy)) {
                blocks.push_back(std::move(*block));
            }
            // Skipped items are counted too, so the hash holds the item's place in the record:
            // with an unknown item in the middle of three, the kept blocks hash 0 and 2.
            ++index;
        }
    }
    return blocks;
}

bool hasBlockOfType(const std::vector<NormalizedBlock>& blocks, ContentBlockType type) {
    for (const auto& block : blocks) {
        if (block.type == type) return true;
    }
    return false;
}

}  // namespace

// Nothing means the line is no part of the conversation. A record without a message still carries
// session facts, and the import's batch facts make use of them.
std::optional<ParsedSourceRecord> ClaudeCodeParser::parseLine(std::string_view line,
                                                             std::string_view fallbackSessionID) const {
    const JsonDocument document(line);
    const auto record = document.rootObject();
    if (!record || record->size() == 0) {
        return std::nullopt;
    }
    const auto type = jsonString(*record, "type");
    // A missing type differs from both names and is rejected here as well.
    if (type != "user" && type != "assistant") {
        return std::nullopt;
    }
    if (jsonBool(*record, "isMeta") == true) {
        return std::nullopt;
    }
    const bool isAssistant = type == "assistant";
    const auto message = jsonObject(*record, "message");
    const auto content = message ? jsonMember(*message, "content") : std::nullopt;

    // Records without a "uuid" are keyed by their exact bytes, so a line keeps its identifiers.
    const std::string recordKey = jsonOwnedString(*record, "uuid").value_or(sha256Hex(line));
    std::string sourceMessageID = recordKey;
    // Assistant records that repeat one message id within a session share a message identifier.
    // Their blocks stay apart because the block hashes are built from the record key instead.
    if (isAssistant && message) {
        if (auto id = jsonString(*message, "id")) {
            sourceMessageID = std::string(*id);
        }
    }

    ParsedSourceRecord event;
    event.sessionID = jsonOwnedString(*record, "sessionId");
    event.cwd = jsonOwnedString(*record, "cwd");
    event.gitBranch = jsonOwnedString(*record, "gitBranch");

    auto blocks = contentBlocks(content, recordKey, truncationPolicy_);
    // No usable content, so no message, but the session id, directory and branch read above are
    // still returned.
    if (blocks.empty()) {
        return event;
    }

    NormalizedMessage normalized;
    // A tool result block decides the role before the record's own type is looked at, so such a
    // record gives no title.
    if (hasBlockOfType(blocks, ContentBlockType::toolResult)) {
        normalized.role = MessageRole::tool;
    } else if (isAssistant) {
        normalized.role = MessageRole::assistant;
    } else {
        normalized.role = MessageRole::user;
        event.title = SessionTitle::ofFirstTextBlock(blocks);
    }
    // The fallback id goes into the identifier only; the record's own session id stays absent when
    // the line has none.
    normalized.id = messageIdentifier(SourceKind::claudeCode, event.sessionID.value_or(std::string(fallbackSessionID)),
                                      sourceMessageID);
    for (size_t position = 0; position < blocks.size(); ++position) {
        // The position counts kept blocks, unlike the index inside the hash: the last block of the
        // three-item example has position 1 and a hash made with 2. Binding both to the message
        // identifier replaces the provisional id.
        blocks[position].id = blockIdentifier(normalized.id, std::to_string(position) + "|" + blocks[position].id);
    }
    // Moved only now, because the message identifier above is computed from it.
    normalized.sourceMessageID = std::move(sourceMessageID);
    normalized.model = message ? jsonOwnedString(*message, "model") : std::nullopt;
    // Without a timestamp the message keeps no creation time from this line.
    if (auto timestamp = jsonString(*record, "timestamp")) {
        normalized.createdAt = parseRfc3339Seconds(*timestamp);
    }
    normalized.parentID = jsonOwnedString(*record, "parentUuid");
    normalized.blocks = std::move(blocks);
    event.message = std::move(normalized);
    return event;
}

}  // namespace vellowstrand
