#include "platform/JsonText.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace vellowstrand {

namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// A parser grown by a very large document is dropped rather than kept for the thread's life.
constexpr size_t retainedParserCapacity = 4 * 1024 * 1024;

// Parsers keep their buffers between documents; each thread reuses its own.
std::vector<std::unique_ptr<simdjson::dom::parser>>& parserPool() {
    thread_local std::vector<std::unique_ptr<simdjson::dom::parser>> pool;
    return pool;
}

std::unique_ptr<simdjson::dom::parser> borrowParser() {
    auto& pool = parserPool();
    if (pool.empty()) {
        return std::make_unique<simdjson::dom::parser>();
    }
    auto parser = std::move(pool.back());
    pool.pop_back();
    return parser;
}

void returnParser(std::unique_ptr<simdjson::dom::parser> parser) {
    if (parser && parser->capacity() <= retainedParserCapacity) {
        parserPool().push_back(std::move(parser));
    }
}

// "\uXXXX": the only escape that is not two bytes long.
constexpr size_t unicodeEscapeLength = 6;

// The UTF-16 unit that a "\uXXXX" escape at `at` names; nothing when no such escape starts there.
std::optional<char16_t> unicodeEscapeAt(std::string_view text, size_t at) {
    if (at + unicodeEscapeLength > text.size() || text[at] != '\\' || text[at + 1] != 'u') {
        return std::nullopt;
    }
    constexpr size_t digitCount = unicodeEscapeLength - 2;
    const char* digits = text.data() + at + 2;
    unsigned unit = 0;
    const auto [end, error] = std::from_chars(digits, digits + digitCount, unit, 16);
    if (error != std::errc() || end != digits + digitCount) {
        return std::nullopt;
    }
    return static_cast<char16_t>(unit);
}

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The text with every escape of a lone UTF-16 surrogate written as "\ufffd", or nothing when it
// holds none. The replacement has the escape's length, so the rest of the text stays where it
// was. A backslash stands only inside strings, where escapes follow one another, so taking them
// pairwise from the start finds every escape and never a "\u" that an escaped backslash begins.
std::optional<std::string> withLoneSurrogateEscapesReplaced(std::string_view text) {
    constexpr std::string_view replacement = "\\ufffd";
    static_assert(replacement.size() == unicodeEscapeLength);
    std::optional<std::string> mended;
    for (size_t at = text.find('\\'); at != std::string_view::npos; at = text.find('\\', at)) {
        const auto unit = unicodeEscapeAt(text, at);
        if (!unit || (!isHighSurrogate(*unit) && !isLowSurrogate(*unit))) {
            at += 2;
            continue;
        }
        const auto next = isHighSurrogate(*unit) ? unicodeEscapeAt(text, at + unicodeEscapeLength) : std::nullopt;
        if (next && isLowSurrogate(*next)) {
            at += 2 * unicodeEscapeLength;
            continue;
        }
        if (!mended) {
            mended.emplace(text);
        }
        mended->replace(at, unicodeEscapeLength, replacement);
        at += unicodeEscapeLength;
    }
    return mended;
}

std::optional<JsonElement> parsedRoot(simdjson::dom::parser& parser, std::string_view text) {
    JsonElement element;
    if (parser.parse(text.data(), text.size(), true).get(element) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    return element;
}

template <typename T>
std::optional<T> elementAs(JsonElement element) {
    T value;
    if (element.get(value) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

JsonDocument::JsonDocument(std::string_view text) : parser_(borrowParser()) {
    if (text.substr(0, byteOrderMark.size()) == byteOrderMark) {
        text.remove_prefix(byteOrderMark.size());
    }
    root_ = parsedRoot(*parser_, text);
    // Writers in JavaScript store a string cut inside a UTF-16 pair with a lone surrogate escape,
    // which the parser refuses; such a unit reads as U+FFFD, as a browser decodes it, and the rest
    // of the text is kept. Only a text that failed is scanned, so valid ones cost nothing more.
    if (!root_) {
        if (const auto mended = withLoneSurrogateEscapesReplaced(text)) {
            root_ = parsedRoot(*parser_, *mended);
        }
    }
}

JsonDocument::~JsonDocument() { returnParser(std::move(parser_)); }

JsonDocument::JsonDocument(JsonDocument&& other) noexcept
    : parser_(std::move(other.parser_)), root_(std::exchange(other.root_, std::nullopt)) {}

JsonDocument& JsonDocument::operator=(JsonDocument&& other) noexcept {
    if (this != &other) {
        returnParser(std::move(parser_));
        parser_ = std::move(other.parser_);
        root_ = std::exchange(other.root_, std::nullopt);
    }
    return *this;
}

std::optional<JsonObject> JsonDocument::rootObject() const {
    return root_ ? jsonObject(*root_) : std::nullopt;
}

std::optional<JsonElement> jsonMember(JsonObject object, std::string_view key) {
    JsonElement element;
    if (object.at_key(key).get(element) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    return element;
}

std::optional<std::string_view> jsonString(JsonElement element) { return elementAs<std::string_view>(element); }
std::optional<bool> jsonBool(JsonElement element) { return elementAs<bool>(element); }
std::optional<JsonObject> jsonObject(JsonElement element) { return elementAs<JsonObject>(element); }
std::optional<JsonArray> jsonArray(JsonElement element) { return elementAs<JsonArray>(element); }

std::optional<std::int64_t> jsonInt64(JsonElement element) {
    // Only integers written as such; an unsigned value beyond the signed range is absent.
    if (!element.is_int64()) {
        return std::nullopt;
    }
    return elementAs<std::int64_t>(element);
}

std::optional<double> jsonNumber(JsonElement element) {
    if (!element.is_number()) {
        return std::nullopt;
    }
    return elementAs<double>(element);
}

namespace {

template <typename Read>
auto memberAs(JsonObject object, std::string_view key, Read read) -> decltype(read(std::declval<JsonElement>())) {
    if (auto member = jsonMember(object, key)) {
        return read(*member);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string_view> jsonString(JsonObject object, std::string_view key) {
    return memberAs(object, key, [](JsonElement e) { return jsonString(e); });
}
std::optional<std::string> jsonOwnedString(JsonObject object, std::string_view key) {
    const auto value = jsonString(object, key);
    return value ? std::optional<std::string>(*value) : std::nullopt;
}
std::optional<bool> jsonBool(JsonObject object, std::string_view key) {
    return memberAs(object, key, [](JsonElement e) { return jsonBool(e); });
}
std::optional<std::int64_t> jsonInt64(JsonObject object, std::string_view key) {
    return memberAs(object, key, [](JsonElement e) { return jsonInt64(e); });
}
std::optional<double> jsonNumber(JsonObject object, std::string_view key) {
    return memberAs(object, key, [](JsonElement e) { return jsonNumber(e); });
}
std::optional<JsonObject> jsonObject(JsonObject object, std::string_view key) {
    return memberAs(object, key, [](JsonElement e) { return jsonObject(e); });
}
std::optional<JsonArray> jsonArray(JsonObject object, std::string_view key) {
    return memberAs(object, key, [](JsonElement e) { return jsonArray(e); });
}

bool isJsonContainer(JsonElement element) { return element.is_object() || element.is_array(); }

namespace {

// A whole number read as a double is written as an integer, "1" and not "1.0", as the platform
// writer that hashed the stored tool inputs did; one beyond 64 bits keeps its exponent form.
nlohmann::json writableNumber(double number) {
    if (std::trunc(number) != number) {
        return number;
    }
    // 2^63 and 2^64 are exact as doubles, so these bounds take no rounding.
    constexpr double int64End = 9223372036854775808.0;
    constexpr double uint64End = 18446744073709551616.0;
    if (number >= -int64End && number < int64End) {
        return static_cast<std::int64_t>(number);
    }
    if (number >= 0 && number < uint64End) {
        return static_cast<std::uint64_t>(number);
    }
    return number;
}

}  // namespace

nlohmann::json toJsonValue(JsonElement element) {
    using simdjson::dom::element_type;
    switch (element.type()) {
        case element_type::OBJECT: {
            auto result = nlohmann::json::object();
            for (auto field : JsonObject(element)) {
                result[std::string(field.key)] = toJsonValue(field.value);
            }
            return result;
        }
        case element_type::ARRAY: {
            auto result = nlohmann::json::array();
            for (auto item : JsonArray(element)) {
                result.push_back(toJsonValue(item));
            }
            return result;
        }
        case element_type::INT64:
            return std::int64_t(element);
        case element_type::UINT64:
            return std::uint64_t(element);
        case element_type::DOUBLE:
            return writableNumber(double(element));
        case element_type::STRING:
            return std::string(std::string_view(element));
        case element_type::BOOL:
            return bool(element);
        case element_type::NULL_VALUE:
            break;
    }
    return nullptr;
}

std::string writeJsonText(const nlohmann::json& value) {
    // nlohmann keeps object keys in a std::map, whose byte order of UTF-8 is code-point order.
    const std::string compact = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // A "/" can only stand inside a string here, where the escaped form is equivalent.
    std::string escaped;
    escaped.reserve(compact.size() + 8);
    for (char character : compact) {
        if (character == '/') {
            escaped += '\\';
        }
        escaped += character;
    }
    return escaped;
}

std::string writeJsonText(JsonElement element) { return writeJsonText(toJsonValue(element)); }

}  // namespace vellowstrand
