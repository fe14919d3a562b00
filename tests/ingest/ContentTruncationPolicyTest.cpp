/*
 * Checks how over-long text is cut down to a head, a marker and a tail, and how identifiers are
 * hashed. The table feeds each text through truncateContent and compares all four result fields.
 * The size and hash must describe the whole original, even when the content was cut.
 */
#include <gtest/gtest.h>

#include "ingest/ContentTruncationPolicy.hpp"
#include "ingest/Identifiers.hpp"
#include "platform/Sha256.hpp"

namespace vellowstrand {
namespace {

std::string repeated(std::string_view piece, size_t count) {
    std::string text;
    for (size_t index = 0; index < count; ++index) text += piece;
    return text;
}

// Spelled out here so that a changed marker fails the test; its 39 bytes come on top of the kept
// edges.
const std::string marker = "\n\n[... truncated by Vellowstrand ...]\n\n";
const std::string replacement = "\xEF\xBF\xBD";
const std::string threeBytes = "\xE2\x82\xAC";  // €

TEST(ContentTruncationPolicyTest, CutsLongContentIntoRepairedEdgesAroundTheMarker) {
    struct Case {
        const char* name;
        ContentTruncationPolicy policy;
        std::string text;
        std::string expected;
    };
    const ContentTruncationPolicy application;
    const Case cases[] = {
        {"at the limit", application, std::string(65536, 'x'), std::string(65536, 'x')},
        {"one byte over", application, std::string(65537, 'x'),
         std::string(24576, 'x') + marker + std::string(24576, 'x')},
        {"odd length drops the middle byte", {4, 100}, "abcdefg", "abc" + marker + "efg"},
        {"empty", application, "", ""},
        {"head cuts a character", application, "a" + repeated(threeBytes, 30000),
         "a" + repeated(threeBytes, 8191) + replacement + marker + repeated(threeBytes, 8192)},
        {"tail starts inside a character", application, repeated(threeBytes, 30000) + "a",
         repeated(threeBytes, 8192) + marker + replacement + replacement + repeated(threeBytes, 8191) + "a"},
    };
    for (const auto& testCase : cases) {
        const auto result = truncateContent(testCase.policy, testCase.text);
        EXPECT_EQ(result.content, testCase.expected) << testCase.name;
        EXPECT_EQ(result.truncated, testCase.text != testCase.expected) << testCase.name;
        EXPECT_EQ(result.originalSize, static_cast<std::int64_t>(testCase.text.size())) << testCase.name;
        EXPECT_EQ(result.contentHash, sha256Hex(testCase.text)) << testCase.name;
    }
    EXPECT_EQ(marker.size(), 39u);
    // Twice 24576 plus the marker's 39 bytes.
    EXPECT_EQ(truncateContent(application, std::string(65537, 'x')).content.size(), 49191u);
}

TEST(ContentTruncationPolicyTest, IdentifiersDigestTheirRecipeText) {
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sessionIdentifier(SourceKind::claudeCode, "abc"), sha256Hex("claude-code|abc"));
    EXPECT_EQ(messageIdentifier(SourceKind::codex, "s", "m"), sha256Hex("codex|s|m"));
    // A separator inside a part is hashed as it stands, without escaping.
    EXPECT_EQ(blockIdentifier("msg", "2|x"), sha256Hex("msg|2|x"));
}

}  // namespace
}  // namespace vellowstrand
