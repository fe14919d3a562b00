/*
 * Checks the text functions that work on UTF-8 strings by user-perceived character, that is by
 * extended grapheme cluster, rather than by byte or scalar. Splitting comes first, since counting,
 * cutting, character properties and search positions all speak of the same clusters. Case mapping,
 * NFC, whitespace handling and a search that ignores case and accents follow. Ill-formed input is
 * covered as well and must neither stop the iteration nor lose bytes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Unicode.hpp"

namespace vellowstrand {
namespace {

// "e" + combining acute, a family emoji joined by ZWJs, a flag, a Hangul syllable in jamo.
const std::string decomposedE = "e\xCC\x81";
// Five scalars in 18 bytes, three emoji and two joiners, which count as one character.
const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
const std::string flag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";
// Leading consonant, vowel and trailing consonant, three scalars that NFC composes into one
// syllable.
const std::string jamoHan = "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB";

TEST(UnicodeTest, GraphemeClustersFollowExtendedRules) {
    const std::string text = "a" + decomposedE + family + "\r\n" + flag + jamoHan + "z";
    // The seven clusters cover a plain letter, a combining mark, joiners, CR LF, a pair of
    // regional indicators and a jamo sequence.
    const std::vector<std::string_view> expected = {"a", decomposedE, family, "\r\n", flag, jamoHan, "z"};
    EXPECT_EQ(graphemeClusters(text), expected);
    EXPECT_EQ(graphemeCount(text), 7U);
    EXPECT_EQ(graphemeCount(""), 0U);
    EXPECT_TRUE(graphemeClusters("").empty());

    EXPECT_EQ(firstGraphemes(text, 3), "a" + decomposedE + family);
    EXPECT_EQ(lastGraphemes(text, 2), jamoHan + "z");
    EXPECT_EQ(firstGraphemes(text, 0), "");
    EXPECT_EQ(lastGraphemes(text, 0), "");
    // A count beyond the seven characters gives the whole text.
    EXPECT_EQ(firstGraphemes(text, 99), text);
    EXPECT_EQ(lastGraphemes(text, 99), text);
}

TEST(UnicodeTest, AsciiNeighboursOfOtherCharactersJoinTheirClusters) {
    // ASCII letters usually stand alone, but the last one before other text may belong to the
    // cluster that follows. Two flags in a row are four regional indicators and must split two by
    // two.
    const std::vector<std::pair<std::string, std::vector<std::string_view>>> cases = {
        {"ab" + flag + flag + "c", {"a", "b", flag, flag, "c"}},
        {"x\xCC\x81", {"x\xCC\x81"}},                              // a mark on the last ASCII letter
        {"\r\n\r\n\xCC\x81", {"\r\n", "\r\n", "\xCC\x81"}},   // nothing attaches to a line break
        {"1\xE2\x83\xA3!", {"1\xE2\x83\xA3", "!"}},                // keycap
        {"\xD8\x80" "12", {"\xD8\x80" "1", "2"}},                    // a prepended mark takes the next digit
    };
    for (const auto& [text, clusters] : cases) {
        EXPECT_EQ(graphemeClusters(text), clusters) << text;
        EXPECT_EQ(graphemeCount(text), clusters.size()) << text;
    }
}

TEST(UnicodeTest, IllFormedBytesNeverBreakIteration) {
    // The literal is split because the hexadecimal escape would otherwise take in the b. The lone
    // FF and the cut-off sequence E2 82 each read as one U+FFFD.
    const std::string text = "a\xFF" "b\xE2\x82";
    EXPECT_EQ(scalars(text), (std::u32string{U'a', U'\uFFFD', U'b', U'\uFFFD'}));
    std::string joined;
    // Clusters keep the original bytes, not the replacement character, so joined together they
    // give back the input.
    for (const auto cluster : graphemeClusters(text)) {
        joined += cluster;
    }
    EXPECT_EQ(joined, text);
}

TEST(UnicodeTest, CaseMappingIsFullAndLocaleIndependent) {
    struct Case {
        std::string input;
        std::string lower;
        std::string upper;
    };
    // A mapping may change the length, as ß becomes SS. It may also depend on the neighbours: the
    // sigma that ends the word becomes ς, not σ.
    const std::vector<Case> cases = {
        {"Hello WORLD", "hello world", "HELLO WORLD"},
        {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89"},            // ÉTÉ
        {"\xC3\x9F", "\xC3\x9F", "SS"},                                             // ß upper-cases to two letters
        {"I\xC4\xB0", "ii\xCC\x87", "I\xC4\xB0"},                                    // İ lower-cases to i + dot, no Turkish rule
        {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82", ""},  // final sigma
        {"\xE6\x9D\xB1\xE4\xBA\xAC 42", "\xE6\x9D\xB1\xE4\xBA\xAC 42", "\xE6\x9D\xB1\xE4\xBA\xAC 42"},
    };
    for (const auto& [input, lower, upper] : cases) {
        EXPECT_EQ(lowercased(input), lower) << input;
        // An empty upper marks a case that checks lower-casing only.
        if (!upper.empty()) {
            EXPECT_EQ(uppercased(input), upper) << input;
        }
    }
}

TEST(UnicodeTest, NormalisationComposesCanonicalEquivalents) {
    EXPECT_EQ(normalizedNFC(decomposedE), "\xC3\xA9");
    EXPECT_EQ(normalizedNFC("\xC3\xA9"), "\xC3\xA9");
    // Nine bytes of jamo become the three bytes of U+D55C.
    EXPECT_EQ(normalizedNFC(jamoHan), "\xED\x95\x9C");
    // Compatibility forms are not folded: the ligature stays.
    EXPECT_EQ(normalizedNFC("\xEF\xAC\x81"), "\xEF\xAC\x81");
}

TEST(UnicodeTest, WhitespaceAndNewlinesAreKeptApartFromSqlSpaces) {
    for (const char32_t scalar : {U'\t', U'\n', U'\v', U'\f', U'\r', U' ', U'\u0085', U'\u00A0', U'\u2003',
                                  U'\u2028', U'\u2029', U'\u3000'}) {
        EXPECT_TRUE(isWhitespaceOrNewline(scalar)) << static_cast<unsigned>(scalar);
    }
    // The zero width space, the byte order mark and the control U+001C do not count as whitespace
    // here.
    for (const char32_t scalar : {U'a', U'\u200B', U'\u001C', U'\uFEFF', U'_'}) {
        EXPECT_FALSE(isWhitespaceOrNewline(scalar)) << static_cast<unsigned>(scalar);
    }
    const std::string padded = "\xC2\xA0 \t\n  a b \r\n\xE2\x80\xA8";
    EXPECT_EQ(trimWhitespaceAndNewlines(padded), "a b");
    EXPECT_EQ(trimWhitespaceAndNewlines(" \n\t"), "");
    // trimSpaces removes U+0020 alone, so the tab and the line break stop it and stay.
    EXPECT_EQ(trimSpaces("  \ta b\n  "), "\ta b\n");
    EXPECT_EQ(trimSpaces("    "), "");
    EXPECT_EQ(trimSpaces(""), "");
}

TEST(UnicodeTest, CollapsesRegexWhitespaceRunsWithoutTrimming) {
    // A mixed run such as CR LF LF, or a no-break space with a line separator, becomes one space.
    // Runs at the ends shrink to a space as well but are not removed.
    EXPECT_EQ(collapseWhitespaceRuns(" a\t\tb\r\n\nc\xC2\xA0\xE2\x80\xA8" "d "), " a b c d ");
    EXPECT_EQ(collapseWhitespaceRuns("plain"), "plain");
    EXPECT_EQ(collapseWhitespaceRuns(""), "");
}

TEST(UnicodeTest, CharacterPropertiesFollowTheFirstScalarOrTheWholeCluster) {
    struct Case {
        std::string character;
        bool letter, number, upper, lower, cased;
    };
    // The properties are not exclusive: Ⅷ is letter, number and upper case at once. In every row,
    // cased holds exactly where upper or lower does.
    const std::vector<Case> cases = {
        {"A", true, false, true, false, true},
        {"a", true, false, false, true, true},
        {"7", false, true, false, false, false},
        {"\xE2\x85\xA7", true, true, true, false, true},    // Ⅷ: alphabetic and numeric
        {"\xC2\xBD", false, true, false, false, false},     // ½
        {"\xE6\x9D\xB1", true, false, false, false, false},  // 東
        {"\xE4\xB8\x80", true, true, false, false, false},  // 一 has a numeric value in Unihan
        {"\xE3\x81\x82", true, false, false, false, false},  // あ
        {"E\xCC\x81", true, false, true, false, true},       // É decomposed: judged as a whole
        {"e\xCC\x81", true, false, false, true, true},
        {"_", false, false, false, false, false},
        {family, false, false, false, false, false},
    };
    for (const auto& [character, letter, number, upper, lower, cased] : cases) {
        EXPECT_EQ(isLetterCharacter(character), letter) << character;
        EXPECT_EQ(isNumberCharacter(character), number) << character;
        EXPECT_EQ(isUppercaseCharacter(character), upper) << character;
        EXPECT_EQ(isLowercaseCharacter(character), lower) << character;
        EXPECT_EQ(isCasedCharacter(character), cased) << character;
    }
}

TEST(UnicodeTest, FindsIgnoringCaseAndDiacriticsOnCharacterBoundaries) {
    struct Case {
        std::string haystack;
        std::string needle;
        // Counts characters from the start of the haystack, not bytes; nullopt means no match.
        std::optional<size_t> position;
    };
    // In the family case the emoji is character 0 and the match starts at 4, although the emoji
    // alone takes 18 bytes. A match must begin and end between characters: 한 decomposes into the
    // jamo of 하 and one more, so a search by scalars would wrongly find it. An empty needle
    // matches nothing, and ß equals SS once case is ignored.
    const std::vector<Case> cases = {
        {"Hello World", "world", 6},
        {"Hello World", "WORLD", 6},
        {"caf\xC3\xA9 au lait", "CAFE", 0},                 // é matches e
        {"the cafe", "caf" + decomposedE, 4},               // and the other way round
        {family + " x " + decomposedE + "t\xC3\xA9", "ete", 4},  // positions count characters
        {"cafe" + std::string("\xCC\x81"), "cafe", 0},     // the accent is ignored, not cut
        {"a\r\nb", "a\r", std::nullopt},                 // would end inside the CR LF character
        {"na\xC3\xAFve", "NAIVE", 0},
        {"abc", "", std::nullopt},
        {"abc", "abd", std::nullopt},
        {"stra\xC3\x9F" "e", "STRASSE", 0},
        {"\xED\x95\x9C", "\xED\x95\x98", std::nullopt},      // 하 is not a prefix of 한
    };
    for (const auto& [haystack, needle, position] : cases) {
        EXPECT_EQ(findIgnoringCaseAndDiacritics(haystack, needle), position) << haystack << " / " << needle;
    }
}

}  // namespace
}  // namespace vellowstrand
