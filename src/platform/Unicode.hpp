#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellowstrand {

// Unicode rules over UTF-8 text, all from ICU. A "character" is an extended grapheme cluster;
// a "scalar" is one code point. Ill-formed bytes read as U+FFFD.

// ---- Grapheme clusters ----

// The text's characters, in order, as views into `text`.
std::vector<std::string_view> graphemeClusters(std::string_view text);

size_t graphemeCount(std::string_view text);

// The first or last `count` characters (the whole text when it has fewer), as views into `text`.
std::string_view firstGraphemes(std::string_view text, size_t count);
std::string_view lastGraphemes(std::string_view text, size_t count);

// ---- Scalars ----

std::u32string scalars(std::string_view text);

// The first scalar, or U+0000 for the empty text.
char32_t firstScalar(std::string_view text);

// True when at least one scalar of the text satisfies the predicate; allocates nothing.
bool anyScalar(std::string_view text, bool (*predicate)(char32_t));

// True when the text is exactly one scalar.
bool isSingleScalar(std::string_view text);

void appendScalar(std::string& text, char32_t scalar);

// ---- Case and normalisation (locale-independent) ----

// Unicode's default full case mappings of the whole text.
std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);

// Canonical composition: texts that are canonically equivalent have the same NFC form.
std::string normalizedNFC(std::string_view text);

// ---- White space ----

// Zs, Zl, Zp, U+0009–U+000D and U+0085.
bool isWhitespaceOrNewline(char32_t scalar);

// Strips white space and newlines (as above) from both ends.
std::string_view trimWhitespaceAndNewlines(std::string_view text);

// Strips U+0020 only from both ends, as SQL's TRIM does; keep it apart from the one above.
std::string_view trimSpaces(std::string_view text);

// Replaces every run of ICU's regular-expression `\s` by one space; trims nothing.
std::string collapseWhitespaceRuns(std::string_view text);

// ---- Scalar properties ----

bool isAlphabetic(char32_t scalar);
// Numeric type decimal, digit or numeric.
bool hasNumericType(char32_t scalar);
bool isUppercaseScalar(char32_t scalar);
bool isLowercaseScalar(char32_t scalar);
bool isCasedScalar(char32_t scalar);

// ---- Character properties (one grapheme cluster each) ----

// Its first scalar is Alphabetic.
bool isLetterCharacter(std::string_view character);
// Its first scalar has a numeric type.
bool isNumberCharacter(std::string_view character);
// A single Uppercase scalar, or cased and unchanged by upper-casing.
bool isUppercaseCharacter(std::string_view character);
// A single Lowercase scalar, or cased and unchanged by lower-casing.
bool isLowercaseCharacter(std::string_view character);
// A single Cased scalar, or changed by lower- or upper-casing.
bool isCasedCharacter(std::string_view character);

// ---- Search ----

// Position, in characters, of the first occurrence of `needle` in `haystack` ignoring case and
// diacritics; the match starts and ends on character boundaries. Absent for an empty needle.
std::optional<size_t> findIgnoringCaseAndDiacritics(std::string_view haystack, std::string_view needle);

// Where that first occurrence stands in `haystack`, in characters. Its length is counted in the
// haystack, which may differ from the needle's when folding changes length ("Straße" for "strasse").
struct CharacterSpan {
    size_t start = 0;
    size_t count = 0;
    bool operator==(const CharacterSpan&) const = default;
};
std::optional<CharacterSpan> findSpanIgnoringCaseAndDiacritics(std::string_view haystack, std::string_view needle);

}  // namespace vellowstrand
