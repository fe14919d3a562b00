#include "sources/OpenCodeParser.hpp"

#include <limits>

#include "ingest/Identifiers.hpp"

namespace vellowstrand {

namespace {

constexpr std::string_view imageDataPrefix = "data:image/";

// Tool input, file names, patch lists and prompts are stored whole, whatever their size.
constexpr ContentTruncationPolicy keepWhole{std::numeric_limits<std::int64_t>::max(),
                                            std::numeric_limits<std::int64_t>::max()};

std::optional<std::string> optionalText(std::optional<std::string_view> text) {
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

std::optional<JsonElement> member(std::optional<JsonObject> object, std::string_view key) {
    return object ? jsonMember(*object, key) : std::nullopt;
}

std::optional<std::string_view> stringMember(std::optional<JsonObject> object, std::string_view key) {
    return object ? jsonString(*object, key) : std::nullopt;
}

std::optional<JsonObject> objectMember(std::optional<JsonObject> object, std::string_view key) {
    return object ? jsonObject(*object, key) : std::nullopt;
}

std::string_view stringOrEmpty(std::optional<std::string_view> text) { return text.value_or(std::string_view()); }

bool isImageObject(const nlohmann::json& object) {
    return object.contains("inlineData") || object.contains("inline_data") || object.contains("image_url");
}

// The file names of a patch part: an array made only of strings, else none.
std::optional<std::string> patchFileList(JsonObject part) {
    const auto files = jsonArray(part, "files");
    if (!files) {
        return std::nullopt;
    }
    std::string list;
    bool first = true;
    for (const JsonElement file : *files) {
        const auto name = jsonString(file);
        if (!name) {
            return std::nullopt;
        }
        if (!first) {
            list += '\n';
        }
        list += *name;
        first = false;
    }
    return first ? std::nullopt : std::optional(list);
}

// Builds the blocks of one part: every block's id comes from the part's base key and a suffix.
class PartBlocks {
public:
    PartBlocks(std::string_view messageID, std::string partKey, std::string_view type)
        : messageID_(messageID), seed_(std::move(partKey) + "|" + std::string(type)) {}

    NormalizedBlock& add(ContentBlockType type, std::string_view content, const ContentTruncationPolicy& policy,
                         std::string_view suffix = {}) {
        auto stored = truncateContent(policy, content);
        NormalizedBlock block;
        block.id = blockIdentifier(messageID_, seed_ + std::string(suffix));
        block.type = type;
        block.content = std::move(stored.content);
        block.originalSize = stored.originalSize;
        block.truncated = stored.truncated;
        block.contentHash = std::move(stored.contentHash);
        blocks_.push_back(std::move(block));
        return blocks_.back();
    }

    std::vector<NormalizedBlock> take() && { return std::move(blocks_); }

private:
    std::string_view messageID_;
    std::string seed_;
    std::vector<NormalizedBlock> blocks_;
};

MessageRole roleOf(std::string_view role) {
    // "user", "assistant" and "tool" keep their meaning; anything else is the system speaking.
    return messageRoleFromRaw(role).value_or(MessageRole::system);
}

std::optional<std::string> modelOf(JsonObject info) {
    if (const auto model = jsonString(info, "modelID")) {
        return std::string(*model);
    }
    return optionalText(stringMember(jsonObject(info, "model"), "modelID"));
}

// An answer is dated by its completion, everything else by its creation.
std::optional<Timestamp> messageTime(JsonObject info, MessageRole role) {
    const auto time = jsonObject(info, "time");
    std::optional<OpenCodeTime> moment;
    if (role == MessageRole::assistant) {
        moment = openCodeTime(member(time, "completed"));
    }
    if (!moment) {
        moment = openCodeTime(member(time, "created"));
    }
    return moment ? std::optional<Timestamp>(wholeSeconds(*moment)) : std::nullopt;
}

}  // namespace

std::optional<ParsedOpenCodeSnapshot> OpenCodeParser::parse(std::string_view exportBytes,
                                                            const OpenCodeSessionDescriptor& descriptor) const {
    const JsonDocument document(exportBytes);
    const auto root = document.rootObject();
    const auto messages = root ? jsonArray(*root, "messages") : std::nullopt;
    if (!messages) {
        return std::nullopt;
    }
    for (const JsonElement element : *messages) {
        if (!element.is_object()) {
            return std::nullopt;
        }
    }

    const auto info = jsonObject(*root, "info");
    const auto time = objectMember(info, "time");
    ParsedOpenCodeSnapshot snapshot;
    snapshot.sessionID = descriptor.id;
    const auto title = stringMember(info, "title");
    snapshot.title = title ? std::optional<std::string>(*title) : descriptor.title;
    const auto directory = stringMember(info, "directory");
    snapshot.cwd = directory ? std::optional<std::string>(*directory) : descriptor.directory;
    const auto created = openCodeTime(member(time, "created"));
    snapshot.createdAt = created ? created : descriptor.createdAt;
    const auto updated = openCodeTime(member(time, "updated"));
    snapshot.updatedAt = updated ? updated : descriptor.updatedAt;

    std::int64_t index = 0;
    for (const JsonElement element : *messages) {
        const JsonObject message(element);
        const auto messageInfo = jsonObject(message, "info");
        const auto sourceID = stringMember(messageInfo, "id");
        const auto role = stringMember(messageInfo, "role");
        const std::int64_t sequence = index++;
        if (!sourceID || !role) {
            continue;
        }
        NormalizedMessage normalized;
        normalized.id = messageIdentifier(SourceKind::openCode, snapshot.sessionID, *sourceID);
        normalized.sourceMessageID = std::string(*sourceID);
        normalized.role = roleOf(*role);
        if (const auto parts = jsonArray(message, "parts")) {
            std::size_t partIndex = 0;
            for (const JsonElement part : *parts) {
                auto partBlocks = blocks(part, normalized.id, partIndex++);
                std::move(partBlocks.begin(), partBlocks.end(), std::back_inserter(normalized.blocks));
            }
        }
        if (normalized.blocks.empty()) {
            continue;
        }
        normalized.model = modelOf(*messageInfo);
        normalized.createdAt = messageTime(*messageInfo, normalized.role);
        normalized.parentID = optionalText(jsonString(*messageInfo, "parentID"));
        normalized.sequence = sequence;
        snapshot.messages.push_back(std::move(normalized));
    }
    return snapshot;
}

std::vector<NormalizedBlock> OpenCodeParser::blocks(JsonElement element, std::string_view messageID,
                                                    std::size_t partIndex) const {
    const auto part = jsonObject(element);
    const auto type = stringMember(part, "type");
    if (!type) {
        return {};
    }
    const auto id = jsonString(*part, "id");
    const std::string partKey = id ? std::string(*id) : std::to_string(partIndex);
    PartBlocks blocks(messageID, partKey, *type);

    if (*type == "text" || *type == "reasoning") {
        const auto text = jsonString(*part, "text");
        if (text && !text->empty()) {
            blocks.add(*type == "text" ? ContentBlockType::text : ContentBlockType::thinking, *text, keepWhole);
        }
    } else if (*type == "tool") {
        const auto state = jsonObject(*part, "state");
        blocks.add(ContentBlockType::toolCall, valueText(member(state, "input")), keepWhole, "|call");
        // The error counts only when there is no output at all.
        if (const auto output = member(state, "output")) {
            blocks.add(ContentBlockType::toolResult, valueText(output), truncationPolicy_, "|result");
        } else if (const auto error = member(state, "error")) {
            blocks.add(ContentBlockType::error, valueText(error), truncationPolicy_, "|error");
        }
        const auto toolName = optionalText(jsonString(*part, "tool"));
        const auto callID = jsonString(*part, "callID");
        auto result = std::move(blocks).take();
        std::erase_if(result, [](const NormalizedBlock& block) { return block.content.empty(); });
        for (auto& block : result) {
            block.toolName = toolName;
            block.toolCallID = callID ? std::string(*callID) : partKey;
        }
        return result;
    } else if (*type == "file") {
        if (stringOrEmpty(jsonString(*part, "mime")).starts_with("image/") ||
            stringOrEmpty(jsonString(*part, "url")).starts_with(imageDataPrefix)) {
            blocks.add(ContentBlockType::image, imagePlaceholder, keepWhole);
        } else {
            const auto filename = jsonString(*part, "filename");
            const std::string_view name = filename ? *filename : stringOrEmpty(jsonString(*part, "url"));
            if (!name.empty()) {
                blocks.add(ContentBlockType::file, name, keepWhole).filePath = std::string(name);
            }
        }
    } else if (*type == "patch") {
        if (const auto files = patchFileList(*part)) {
            blocks.add(ContentBlockType::file, *files, keepWhole);
        }
    } else if (*type == "subtask") {
        const auto agent = jsonString(*part, "agent");
        blocks.add(ContentBlockType::toolCall, stringOrEmpty(jsonString(*part, "prompt")), keepWhole).toolName =
            agent ? std::string(*agent) : std::string("subtask");
    } else if (*type == "retry") {
        blocks.add(ContentBlockType::error, valueText(jsonMember(*part, "error")), truncationPolicy_);
    }
    return std::move(blocks).take();
}

std::string OpenCodeParser::valueText(std::optional<JsonElement> value) {
    if (!value) {
        return {};
    }
    if (const auto text = jsonString(*value)) {
        return text->starts_with(imageDataPrefix) ? std::string(imagePlaceholder) : std::string(*text);
    }
    if (const auto array = jsonArray(*value)) {
        std::string joined;
        for (const JsonElement item : *array) {
            const std::string text = valueText(item);
            if (text.empty()) {
                continue;
            }
            if (!joined.empty()) {
                joined += '\n';
            }
            joined += text;
        }
        return joined;
    }
    const auto scrubbed = redactImagePayloads(toJsonValue(*value));
    if (value->is_object() && !scrubbed.is_object()) {
        // The object itself was an image.
        return {};
    }
    return writeJsonText(scrubbed);
}

nlohmann::json OpenCodeParser::redactImagePayloads(const nlohmann::json& value) {
    if (value.is_object()) {
        if (isImageObject(value)) {
            return std::string(imagePlaceholder);
        }
        auto scrubbed = nlohmann::json::object();
        for (const auto& [key, item] : value.items()) {
            scrubbed[key] = redactImagePayloads(item);
        }
        return scrubbed;
    }
    if (value.is_array()) {
        auto scrubbed = nlohmann::json::array();
        for (const auto& item : value) {
            scrubbed.push_back(redactImagePayloads(item));
        }
        return scrubbed;
    }
    if (value.is_string() && value.get_ref<const std::string&>().starts_with(imageDataPrefix)) {
        return std::string(imagePlaceholder);
    }
    return value;
}

}  // namespace vellowstrand
