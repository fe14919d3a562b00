#pragma once

#include <simdjson.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vellowstrand {

using JsonElement = simdjson::dom::element;
using JsonObject = simdjson::dom::object;
using JsonArray = simdjson::dom::array;

// One parsed JSON text. It borrows a parser from its thread's pool and gives it back when
// destroyed, so parsers are reused without one parse invalidating another still in use.
// Elements taken from it live as long as the document.
class JsonDocument {
public:
    // Parses the text, less a leading byte-order mark; never throws.
    explicit JsonDocument(std::string_view text);
    ~JsonDocument();
    JsonDocument(JsonDocument&&) noexcept;
    JsonDocument& operator=(JsonDocument&&) noexcept;
    JsonDocument(const JsonDocument&) = delete;
    JsonDocument& operator=(const JsonDocument&) = delete;

    // Absent when the text is not valid JSON (invalid UTF-8 and integers beyond 64 bits
    // included). An escape of a lone UTF-16 surrogate is read as U+FFFD.
    std::optional<JsonElement> root() const { return root_; }
    // The root when it is an object.
    std::optional<JsonObject> rootObject() const;

private:
    std::unique_ptr<simdjson::dom::parser> parser_;
    std::optional<JsonElement> root_;
};

// Typed access where a value of another type counts as absent.
std::optional<JsonElement> jsonMember(JsonObject object, std::string_view key);
std::optional<std::string_view> jsonString(JsonObject object, std::string_view key);
// The string copied out, for a value that outlives its document.
std::optional<std::string> jsonOwnedString(JsonObject object, std::string_view key);
std::optional<bool> jsonBool(JsonObject object, std::string_view key);
// Integers only: a number with a fraction or exponent counts as absent.
std::optional<std::int64_t> jsonInt64(JsonObject object, std::string_view key);
// Any number as a double.
std::optional<double> jsonNumber(JsonObject object, std::string_view key);
std::optional<JsonObject> jsonObject(JsonObject object, std::string_view key);
std::optional<JsonArray> jsonArray(JsonObject object, std::string_view key);

std::optional<std::string_view> jsonString(JsonElement element);
std::optional<bool> jsonBool(JsonElement element);
std::optional<std::int64_t> jsonInt64(JsonElement element);
std::optional<double> jsonNumber(JsonElement element);
std::optional<JsonObject> jsonObject(JsonElement element);
std::optional<JsonArray> jsonArray(JsonElement element);

// True for objects and arrays, the values that are written as JSON documents.
bool isJsonContainer(JsonElement element);

// Compact JSON text: keys in code-point order, "/" written as "\/", control characters
// escaped, other characters as UTF-8, integers exact.
std::string writeJsonText(const nlohmann::json& value);
std::string writeJsonText(JsonElement element);

// The parsed value as a writable one (objects keep their last value of a repeated key).
nlohmann::json toJsonValue(JsonElement element);

}  // namespace vellowstrand
