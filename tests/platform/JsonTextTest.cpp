/*
 * Checks that JsonDocument parses strictly and that writeJsonText gives one stable text for a
 * value, with sorted keys, no spaces and escaped slashes. The typed readers such as jsonString and
 * jsonInt64 then take members from a parsed object and answer with nothing when the type does not
 * fit. The one leniency on input is for lone surrogate escapes, which become U+FFFD instead of
 * failing the document.
 */
#include <gtest/gtest.h>

#include "platform/JsonText.hpp"

namespace vellowstrand {
namespace {

TEST(JsonTextTest, WritesCompactSortedTextWithEscapes) {
    struct Case {
        std::string input;
        std::string expected;
    };
    // Keys sort by their bytes, so Z comes before a, and é, which starts with 0xC3, comes after z.
    // Of a repeated key the last value stays. A whole double is written as an integer while it
    // fits 64 bits: 1.8e19 lies below 2^64 and is spelled out, 1e20 does not and keeps its
    // exponent.
    const Case cases[] = {
        {R"({"b":1,"a":"x/y"})", R"({"a":"x\/y","b":1})"},
        {R"({ "z" : [ 1 , 2 ], "é":true, "Z":null, "a":{"d":0,"c":-1} })",
         R"({"Z":null,"a":{"c":-1,"d":0},"z":[1,2],"é":true})"},
        // Integers beyond double precision stay exact.
        {R"([9007199254740993,-9223372036854775808,18446744073709551615])",
         R"([9007199254740993,-9223372036854775808,18446744073709551615])"},
        // A number keeps a fraction only when it has one, as the stored tool inputs were hashed.
        {R"([1.0,-2.0,1.5,1e3,0.0,-0.0,2.5e-3,1.8e19,1e20,-9.2e18])",
         R"([1,-2,1.5,1000,0,0,0.0025,18000000000000000000,1e+20,-9200000000000000000])"},
        {R"(["tab\tline\ncr\rnul\u0000bell\u0007"])", R"(["tab\tline\ncr\rnul\u0000bell\u0007"])"},
        {R"(["\u00e9\ud83d\ude00 \"q\" \\"])", "[\"\xC3\xA9\xF0\x9F\x98\x80 \\\"q\\\" \\\\\"]"},
        {R"({"k":"a","k":"b"})", R"({"k":"b"})"},
        {"[]", "[]"},
        {"{}", "{}"},
    };
    for (const auto& testCase : cases) {
        JsonDocument document(testCase.input);
        ASSERT_TRUE(document.root()) << testCase.input;
        EXPECT_EQ(writeJsonText(*document.root()), testCase.expected) << testCase.input;
    }
    EXPECT_EQ(writeJsonText(nlohmann::json{{"media_type", "image/png"}}), R"({"media_type":"image\/png"})");
}

TEST(JsonTextTest, ParsingStripsByteOrderMarkAndRejectsInvalidInput) {
    JsonDocument withMark("\xEF\xBB\xBF{\"a\":1}");
    ASSERT_TRUE(withMark.rootObject());
    EXPECT_EQ(jsonInt64(*withMark.rootObject(), "a"), 1);

    // In order: empty text, an unclosed object, text after the value, ill-formed UTF-8 and an
    // integer too large for 64 bits, which is refused rather than rounded to a double.
    for (const std::string bad : {"", "{", "{\"a\":1} x", "{\"a\":\"\xFF\"}", "{\"a\":123456789012345678901234567890}"}) {
        EXPECT_FALSE(JsonDocument(bad).root()) << bad;
    }
    // An array is a valid document, yet it has no root object.
    EXPECT_FALSE(JsonDocument("[1]").rootObject());
}

// Writers in JavaScript cut strings inside a UTF-16 pair and store the lone half as an escape.
TEST(JsonTextTest, ALoneSurrogateEscapeReadsAsTheReplacementCharacter) {
    struct Case {
        const char* name;
        std::string input;
        // A braced list becomes a JSON array unless each element is a pair that starts with a
        // string, which makes it an object. The case with a key relies on that.
        nlohmann::json expected;
    };
    const Case cases[] = {
        {"a lone high", R"(["cut\ud83d"])", {"cut\uFFFD"}},
        {"a lone low", R"(["\udc00 rest"])", {"\uFFFD rest"}},
        {"a reversed pair", R"(["\udc00\ud83d"])", {"\uFFFD\uFFFD"}},
        {"a high ending a string, its low starting the next", R"(["a\ud83d","\ude00b"])", {"a\uFFFD", "\uFFFDb"}},
        {"a high before an escape of another unit", R"(["\ud83d\u0041"])", {"\uFFFDA"}},
        {"a pair kept beside a lone unit, upper case", R"(["\uD83D\uDE00 \uDC00"])", {"\U0001F600 \uFFFD"}},
        {"an escaped backslash before u", R"(["\\ud83d \udc00"])", {"\\ud83d \uFFFD"}},
        {"an escaped backslash before a lone unit", R"(["\\\ud83d"])", {"\\\uFFFD"}},
        {"in a key, among other values", R"({"k\udc00":[1,"\"\ud800",true]})", {{"k\uFFFD", {1, "\"\uFFFD", true}}}},
        {"a pair alone needs no mending", R"(["\ud83d\ude00"])", {"\U0001F600"}},
    };
    for (const auto& testCase : cases) {
        const JsonDocument document(testCase.input);
        ASSERT_TRUE(document.root()) << testCase.name;
        EXPECT_EQ(toJsonValue(*document.root()), testCase.expected) << testCase.name;
    }
    // A text malformed elsewhere is still refused.
    for (const std::string bad : {R"(["\ud83d")", R"(["\ud83d",])", R"(["\ud83d"] x)", "[\"\\ud83d\xFF\"]",
                                  R"(["\ud83d\u12"])", R"(["\ud83d\x"])"}) {
        // Each text also holds a surrogate escape, so mending those must not hide the other error.
        EXPECT_FALSE(JsonDocument(bad).root()) << bad;
    }
}

TEST(JsonTextTest, AValueOfAnotherTypeCountsAsAbsent) {
    JsonDocument document(R"({"s":"t","b":true,"i":-4,"d":1.5,"o":{"x":1},"a":[1],"n":null})");
    const auto object = *document.rootObject();
    EXPECT_EQ(jsonString(object, "s"), "t");
    EXPECT_FALSE(jsonString(object, "b"));
    EXPECT_FALSE(jsonString(object, "missing"));
    EXPECT_EQ(jsonBool(object, "b"), true);
    EXPECT_FALSE(jsonBool(object, "i"));
    EXPECT_EQ(jsonInt64(object, "i"), -4);
    EXPECT_FALSE(jsonInt64(object, "d"));
    EXPECT_EQ(jsonNumber(object, "d"), 1.5);
    // An integer is accepted as a number, but line by line above a fraction is not accepted as an
    // integer.
    EXPECT_EQ(jsonNumber(object, "i"), -4.0);
    EXPECT_FALSE(jsonNumber(object, "s"));
    EXPECT_TRUE(jsonObject(object, "o"));
    EXPECT_FALSE(jsonObject(object, "a"));
    EXPECT_TRUE(jsonArray(object, "a"));
    EXPECT_FALSE(jsonArray(object, "n"));
    // A null member is present, although no typed reader returns it.
    EXPECT_TRUE(jsonMember(object, "n"));
}

TEST(JsonTextTest, NestedDocumentsOnOneThreadStayValid) {
    JsonDocument outer(R"({"inner":"{\"k\":\"v\"}"})");
    const auto innerText = jsonString(*outer.rootObject(), "inner");
    ASSERT_TRUE(innerText);
    {
        JsonDocument inner(*innerText);
        EXPECT_EQ(jsonString(*inner.rootObject(), "k"), "v");
    }
    // The outer document is read again after one document has come and gone and while another is
    // alive, so parsing must not overwrite values of a document still in use.
    JsonDocument another(R"({"x":2})");
    EXPECT_EQ(jsonString(*outer.rootObject(), "inner"), R"({"k":"v"})");
}

}  // namespace
}  // namespace vellowstrand
