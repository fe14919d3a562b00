/*
 * Renders a JSON value as plain text with image payloads replaced by a fixed text. toolValueText
 * chooses by type: arrays are joined line by line through recursion, and objects go to objectText,
 * which tests the object as a whole under the caller's rule and then writes out the copy that
 * redactImagePayloads made. That copy is redacted at every depth, so a nested image is replaced
 * while its surroundings stay.
 */
#include "sources/ToolValueText.hpp"

#include <charconv>
#include <system_error>

#include "ingest/SourceBlocks.hpp"

namespace vellowstrand {

namespace {

constexpr std::string_view imageDataPrefix = "data:image/";

bool isImageDataString(std::string_view text) {
    return text.starts_with(imageDataPrefix);
}

bool typeMentionsImage(JsonObject object) {
    const auto type = jsonString(object, "type");
    // A substring match, so "input_image" counts as well as "image".
    return type && type->find("image") != std::string_view::npos;
}

bool hasMember(JsonObject object, std::string_view key) {
    return jsonMember(object, key).has_value();
}

bool hasInlineData(JsonObject object) {
    return hasMember(object, "inlineData") || hasMember(object, "inline_data");
}

// The objects that redaction replaces.
bool isRedactedObject(JsonObject object, ImageObjectRule rule) {
    // The openCode rule ignores "type": an object that only calls itself an image keeps its
    // fields.
    return rule == ImageObjectRule::openCode ? hasMember(object, "image_url") || hasInlineData(object)
                                             : isImagePart(object);
}

std::string numberText(JsonElement value) {
    // Integers have their own cases to stay exact; as a double, 9007199254740993 would lose its
    // last digit.
    switch (value.type()) {
        case simdjson::dom::element_type::INT64:
            return std::to_string(int64_t(value));
        case simdjson::dom::element_type::UINT64:
            return std::to_string(uint64_t(value));
        default: {
            // Shortest text that reads back as the same double.
            char buffer[64];
            const auto result = std::to_chars(buffer, buffer + sizeof buffer, double(value));
            return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string();
        }
    }
}

std::string arrayText(JsonArray array, ImageObjectRule rule) {
    std::string joined;
    bool first = true;
    for (JsonElement element : array) {
        std::string text = toolValueText(element, rule);
        // Elements without text leave no blank line: ["a", "", "b"] becomes two lines.
        if (text.empty()) {
            continue;
        }
        if (!first) {
            joined += '\n';
        }
        joined += text;
        first = false;
    }
    return joined;
}

std::string objectText(JsonElement value, ImageObjectRule rule) {
    const JsonObject object(value);
    bool isImage = false;
    switch (rule) {
        case ImageObjectRule::codex:
            isImage = typeMentionsImage(object) || hasMember(object, "image_url");
            break;
        case ImageObjectRule::geminiCLI:
            isImage = isImagePart(object);
            break;
        // Nothing is decided here for this rule; its image objects meet the next check and give
        // empty text, which arrayText skips.
        case ImageObjectRule::openCode:
            break;
    }
    if (isImage) {
        return std::string(imagePayloadOmittedText);
    }
    // Under the codex rule only an object with inline data can get this far, as the other signs of
    // an image have already returned.
    if (isRedactedObject(object, rule)) {
        // The redaction would turn the whole object into the omission text.
        return {};
    }
    return writeJsonText(redactImagePayloads(value, rule));
}

}  // namespace

bool isImagePart(JsonObject object) {
    return typeMentionsImage(object) || hasMember(object, "image_url") || hasInlineData(object);
}

std::string toolValueText(std::optional<JsonElement> value, ImageObjectRule rule) {
    if (!value) {
        return {};
    }
    switch (value->type()) {
        case simdjson::dom::element_type::STRING: {
            const std::string_view text(*value);
            // A string given directly comes out bare, without JSON quotes.
            return isImageDataString(text) ? std::string(imagePayloadOmittedText) : std::string(text);
        }
        case simdjson::dom::element_type::ARRAY:
            return arrayText(JsonArray(*value), rule);
        case simdjson::dom::element_type::OBJECT:
            return objectText(*value, rule);
        case simdjson::dom::element_type::BOOL:
            return bool(*value) ? "true" : "false";
        case simdjson::dom::element_type::NULL_VALUE:
            return "null";
        default:
            // Only the number types are left here, which the conversions in numberText rely on.
            return numberText(*value);
    }
}

nlohmann::json redactImagePayloads(JsonElement value, ImageObjectRule rule) {
    switch (value.type()) {
        case simdjson::dom::element_type::STRING: {
            const std::string_view text(value);
            return isImageDataString(text) ? std::string(imagePayloadOmittedText) : std::string(text);
        }
        case simdjson::dom::element_type::ARRAY: {
            nlohmann::json result = nlohmann::json::array();
            for (JsonElement element : JsonArray(value)) {
                result.push_back(redactImagePayloads(element, rule));
            }
            return result;
        }
        case simdjson::dom::element_type::OBJECT: {
            const JsonObject object(value);
            // Tested before the fields are visited, so everything beside the payload, such as a
            // caption, goes with it.
            if (isRedactedObject(object, rule)) {
                return std::string(imagePayloadOmittedText);
            }
            nlohmann::json result = nlohmann::json::object();
            for (auto field : object) {
                // nlohmann::json sorts its keys, so the text does not follow the source's field
                // order. For a repeated key the last value wins.
                result[std::string(field.key)] = redactImagePayloads(field.value, rule);
            }
            return result;
        }
        default:
            // Numbers, booleans and null cannot carry a payload and are converted as they are.
            return toJsonValue(value);
    }
}

}  // namespace vellowstrand
