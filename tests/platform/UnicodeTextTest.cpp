/*
 * Checks that text is counted, cut and trimmed by whole characters as a reader sees them, not by
 * bytes or code points.
 */
#include <gtest/gtest.h>

#include "platform/UnicodeText.hpp"

namespace vellowstrand {
namespace {

TEST(UnicodeTextTest, CountsAndCutsByUserPerceivedCharacters) {
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";  // ZWJ sequence
    const std::string accented = "e\xCC\x81";                                                                // e + combining acute
    EXPECT_EQ(graphemeCount(""), 0u);
    EXPECT_EQ(graphemeCount("abc"), 3u);
    // Three clusters: the joined family, the letter with its accent, and CR LF, which counts as
    // one.
    EXPECT_EQ(graphemeCount(family + accented + "\r\n"), 3u);
    EXPECT_EQ(lastGraphemes("x" + family + accented, 2), family + accented);
    EXPECT_EQ(lastGraphemes("abc", 10), "abc");
    EXPECT_EQ(lastGraphemes("abc", 0), "");
}

TEST(UnicodeTextTest, TrimsWhiteSpaceAndLineBreaksOfEveryKind) {
    const std::string noBreakSpace = "\xC2\xA0";
    const std::string nextLine = "\xC2\x85";
    const std::string lineSeparator = "\xE2\x80\xA8";
    const std::string zeroWidthSpace = "\xE2\x80\x8B";  // a format character, not white space
    // Both ends mix one-byte and multi-byte spaces, while the space between a and b must stay.
    EXPECT_EQ(trimWhitespaceAndNewlines(" \t\r\n\v\f" + noBreakSpace + nextLine + "a b" + lineSeparator + "\n"), "a b");
    EXPECT_EQ(trimWhitespaceAndNewlines(zeroWidthSpace + "a"), zeroWidthSpace + "a");
    EXPECT_EQ(trimWhitespaceAndNewlines(" \n "), "");
}

}  // namespace
}  // namespace vellowstrand
