/*
 * Turns the JSON of one exported session into messages made of typed blocks. parse checks the
 * shape of the whole document first, then walks the messages and hands each part to blocks, which
 * picks a branch by the part's type and gathers the result in a PartBlocks. Message ids are made
 * before the blocks because they go into the seeds of the block ids. The small lookup helpers pass
 * an absent object on as an absent member, so lookups can be chained without a check between them.
 */
#include "sources/OpenCodeParser.hpp"

#include "ingest/Identifiers.hpp"
#include "ingest/SourceBlocks.hpp"
#include "sources/ToolValueText.hpp"

namespace vellowstrand {

namespace {

constexpr std::string_view imageDataPrefix = "data:image/";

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
        // One element of another type discards the names gathered so far: ["a.cpp", 3] gives none,
        // not a partial list.
        if (!name) {
            return std::nullopt;
        }
        // The flag, not an empty `list`, decides on the separator, so an empty first name still
        // keeps its line.
        if (!first) {
            list += '\n';
        }
        list += *name;
        first = false;
    }
    return first ? std::nullopt : std::optional(list);
}

std::string valueText(std::optional<JsonElement> value) { return toolValueText(value, ImageObjectRule::openCode); }

// Builds the blocks of one part: every block's id is the digest of the part's base key
// "<message id>|<part key>|<part type>", or of the base key and a suffix.
class PartBlocks {
public:
    PartBlocks(std::string_view messageID, const std::string& partKey, std::string_view type,
               const ContentTruncationPolicy& policy)
        : baseKey_(std::string(messageID) + "|" + partKey + "|" + std::string(type)), policy_(policy) {}

    // Only tool results and errors are cut; everything else is stored whole.
    NormalizedBlock& add(ContentBlockType type, std::string content, StoredContent stored = StoredContent::whole,
                         std::string_view suffix = {}) {
        // The tool name, call id and file path are not known here; callers that have them set them
        // on the returned block.
        blocks_.push_back(makeNormalizedBlock(type, std::move(content), std::nullopt, std::nullopt,
                                              baseKey_ + std::string(suffix), stored, policy_));
        // The reference points into the vector, so it must be used before the next add, which may
        // move the blocks.
        return blocks_.back();
    }

    std::vector<NormalizedBlock> take() && { return std::move(blocks_); }

private:
    std::string baseKey_;
    // Held by reference: the policy must outlive this object. blocks passes its parser's own
    // member.
    const ContentTruncationPolicy& policy_;
    std::vector<NormalizedBlock> blocks_;
};

MessageRole roleOf(std::string_view role) {
    // "user", "assistant" and "tool" keep their meaning; anything else is the system speaking.
    return messageRoleFromRaw(role).value_or(MessageRole::system);
}

std::optional<std::string> modelOf(JsonObject info) {
    // The message's own "modelID" wins; the one nested in its "model" object is read only when the
    // first is absent.
    if (auto model = jsonOwnedString(info, "modelID")) {
        return model;
    }
    const auto nested = jsonObject(info, "model");
    return nested ? jsonOwnedString(*nested, "modelID") : std::nullopt;
}

// An answer is dated by its completion, everything else by its creation.
std::optional<Timestamp> messageTime(JsonObject info, MessageRole role) {
    const auto time = jsonObject(info, "time");
    std::optional<OpenCodeTime> moment;
    if (role == MessageRole::assistant) {
        moment = openCodeTime(member(time, "completed"));
    }
    // Also reached by an answer without a usable completion time, such as one that was never
    // finished.
    if (!moment) {
        moment = openCodeTime(member(time, "created"));
    }
    return moment ? std::optional<Timestamp>(wholeSeconds(*moment)) : std::nullopt;
}

}  // namespace

std::optional<ParsedOpenCodeSnapshot> OpenCodeParser::parse(std::string_view exportBytes,
                                                            const OpenCodeSessionDescriptor& descriptor) const {
    // The elements read below stay tied to this document, so whatever goes into the snapshot is
    // copied into owned strings.
    const JsonDocument document(exportBytes);
    const auto root = document.rootObject();
    const auto messages = root ? jsonArray(*root, "messages") : std::nullopt;
    if (!messages) {
        return std::nullopt;
    }
    // Checked for the whole array before anything is built, so the direct conversion to JsonObject
    // in the later loop cannot meet another type.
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
    // The export's facts win over the listing's. An empty title in the export still counts as
    // present and is kept.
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
        // Counts positions in the export, not messages kept: when the second of three has no role,
        // the others get 0 and 2.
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
                // The index advances for parts that yield no blocks too, so it remains the part's
                // position in the array.
                auto partBlocks = blocks(part, normalized.id, partIndex++);
                std::move(partBlocks.begin(), partBlocks.end(), std::back_inserter(normalized.blocks));
            }
        }
        // A message without blocks is left out, though its sequence number stays used.
        if (normalized.blocks.empty()) {
            continue;
        }
        normalized.model = modelOf(*messageInfo);
        normalized.createdAt = messageTime(*messageInfo, normalized.role);
        normalized.parentID = jsonOwnedString(*messageInfo, "parentID");
        normalized.sequence = sequence;
        snapshot.messages.push_back(std::move(normalized));
    }
    return snapshot;
}

std::vector<NormalizedBlock> OpenCodeParser::blocks(JsonElement element, std::string_view messageID,
                                                    std::size_t partIndex) const {
    // An element that is not an object has no type either, so the one check below covers both
    // cases and `*part` is valid after it.
    const auto part = jsonObject(element);
    const auto type = stringMember(part, "type");
    if (!type) {
        return {};
    }
    const auto id = jsonString(*part, "id");
    // Without an id the position stands in: the third part of message "m", a text, gets the base
    // key "m|2|text".
    const std::string partKey = id ? std::string(*id) : std::to_string(partIndex);
    PartBlocks blocks(messageID, partKey, *type, truncationPolicy_);

    if (*type == "text" || *type == "reasoning") {
        const auto text = jsonString(*part, "text");
        if (text && !text->empty()) {
            blocks.add(*type == "text" ? ContentBlockType::text : ContentBlockType::thinking, std::string(*text));
        }
    } else if (*type == "tool") {
        const auto state = jsonObject(*part, "state");
        // Call and outcome share one base key, so the suffixes are what keep their ids apart. A
        // missing input gives empty text, and its block is dropped below.
        blocks.add(ContentBlockType::toolCall, valueText(member(state, "input")), StoredContent::whole, "|call");
        // The error counts only when there is no output at all.
        if (const auto output = member(state, "output")) {
            blocks.add(ContentBlockType::toolResult, valueText(output), StoredContent::truncated, "|result");
        } else if (const auto error = member(state, "error")) {
            blocks.add(ContentBlockType::error, valueText(error), StoredContent::truncated, "|error");
        }
        const auto toolName = jsonOwnedString(*part, "tool");
        const auto callID = jsonString(*part, "callID");
        auto result = std::move(blocks).take();
        // An output that is present but empty still keeps the error out, and its block is removed
        // here.
        std::erase_if(result, [](const NormalizedBlock& block) { return block.content.empty(); });
        for (auto& block : result) {
            block.toolName = toolName;
            // Call and outcome get the same id even when the tool gave none, so they can still be
            // matched.
            block.toolCallID = callID ? std::string(*callID) : partKey;
        }
        return result;
    } else if (*type == "file") {
        // Either sign is enough. Only the omission text is stored, neither the payload nor the
        // file's name.
        if (stringOrEmpty(jsonString(*part, "mime")).starts_with("image/") ||
            stringOrEmpty(jsonString(*part, "url")).starts_with(imageDataPrefix)) {
            blocks.add(ContentBlockType::image, std::string(imagePayloadOmittedText));
        } else {
            const auto filename = jsonString(*part, "filename");
            // The url is used only when there is no filename at all; an empty filename gives no
            // block.
            const std::string_view name = filename ? *filename : stringOrEmpty(jsonString(*part, "url"));
            if (!name.empty()) {
                blocks.add(ContentBlockType::file, std::string(name)).filePath = std::string(name);
            }
        }
    } else if (*type == "patch") {
        if (const auto files = patchFileList(*part)) {
            blocks.add(ContentBlockType::file, *files);
        }
    } else if (*type == "subtask") {
        const auto agent = jsonString(*part, "agent");
        // Unlike a tool part, a subtask without a prompt still gives its call block, with empty
        // content.
        blocks.add(ContentBlockType::toolCall, std::string(stringOrEmpty(jsonString(*part, "prompt")))).toolName =
            agent ? std::string(*agent) : std::string("subtask");
    } else if (*type == "retry") {
        blocks.add(ContentBlockType::error, valueText(jsonMember(*part, "error")), StoredContent::truncated);
    }
    // Part types with no branch above arrive here with nothing added and give an empty vector.
    return std::move(blocks).take();
}

}  // namespace vellowstrand
