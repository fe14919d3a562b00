#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/JsonText.hpp"

namespace vellowstrand {

// Tool input and output are shown as text, never with the image data that agents put inside
// them; the sources differ only in how they read an object that stands for an image.
enum class ImageObjectRule {
    // An object whose "type" mentions an image or that has "image_url" is an image; one with
    // inline data alone gives no text.
    codex,
    // Any object with an image "type", "image_url" or inline data is an image.
    geminiCLI,
    // Only an object with "image_url" or inline data is an image, whatever its "type"; as the
    // whole value it gives no text.
    openCode,
};

// The display text of a JSON value (absent gives ""): strings as they are, arrays line by line,
// objects as compact sorted-key JSON with image payloads replaced, scalars in JSON's own form.
std::string toolValueText(std::optional<JsonElement> value, ImageObjectRule rule);

// An object that stands for an image: its "type" mentions "image", or it has "image_url",
// "inlineData" or "inline_data".
bool isImagePart(JsonObject object);

// A copy of the value in which every image object (as the rule reads one) and every
// "data:image/" string is replaced by the omission text.
nlohmann::json redactImagePayloads(JsonElement value, ImageObjectRule rule);

}  // namespace vellowstrand
