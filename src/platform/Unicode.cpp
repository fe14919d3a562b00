/*
 * Splits, measures, maps, trims and searches UTF-8 text with ICU. Cluster functions going forward
 * share `forEachCluster`, which handles plain ASCII itself and passes other stretches to a
 * per-thread break iterator. Scalar functions decode with ICU's UTF-8 macros. Search builds a
 * folded key for each character of the haystack and maps matches in the joined keys back to
 * character positions. Where an ICU service fails, the text functions fall back to the unchanged
 * text, or treat the stretch as one character, instead of reporting an error.
 */
#include "platform/Unicode.hpp"

#include <unicode/brkiter.h>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/normalizer2.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <memory>

namespace vellowstrand {

namespace {

// Creating a break iterator loads rules; each thread keeps its own (they are not thread-safe).
icu::BreakIterator* characterBreaker() {
    // Built on a thread's first use and kept until that thread ends. A failed creation is
    // remembered as null too, so it is not tried again on that thread.
    thread_local std::unique_ptr<icu::BreakIterator> breaker = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> created(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(created) : nullptr;
    }();
    return breaker.get();
}

// Points the thread's break iterator at `text`; null when ICU cannot help (the text is then one
// character). The iterator must not be reused before the caller is done with it.
icu::BreakIterator* breakerOver(std::string_view text, UText& utext) {
    icu::BreakIterator* breaker = characterBreaker();
    if (breaker == nullptr) {
        return nullptr;
    }
    UErrorCode status = U_ZERO_ERROR;
    // The UText refers to the caller's bytes without copying them, so `text` must stay alive while
    // the iterator is in use. Its offsets are UTF-8 byte offsets, which is why callers can use
    // them directly in `substr`.
    utext_openUTF8(&utext, text.data(), static_cast<int64_t>(text.size()), &status);
    breaker->setText(&utext, status);
    return U_SUCCESS(status) ? breaker : nullptr;
}

// Closes the UText on every way out, including an early return or a throwing visitor. The
// initializer makes closing valid even when `breakerOver` gave up before opening it.
class ScopedUText {
public:
    ScopedUText() = default;
    ~ScopedUText() { utext_close(&text); }
    ScopedUText(const ScopedUText&) = delete;
    ScopedUText& operator=(const ScopedUText&) = delete;
    UText text = UTEXT_INITIALIZER;
};

bool isAscii(char byte) { return static_cast<unsigned char>(byte) < 0x80; }

// Between two ASCII characters there is always a cluster boundary, except inside CR LF.
bool isAsciiBoundary(std::string_view text, size_t position) {
    // Reads the bytes on both sides, so `position` must be at least 1 and less than the text's
    // size.
    return isAscii(text[position - 1]) && isAscii(text[position]) &&
           !(text[position - 1] == '\r' && text[position] == '\n');
}

// Hands each character of `region` to `visit` until it returns false; false when it did.
template <typename Visit>
bool visitClustersWithICU(std::string_view region, Visit& visit) {
    // The iterator is shared by the whole thread, so `visit` must not start another cluster walk:
    // that would point the iterator at a different text in the middle of this loop.
    ScopedUText utext;
    icu::BreakIterator* breaker = breakerOver(region, utext.text);
    if (breaker == nullptr) {
        return visit(region);
    }
    int32_t start = breaker->first();
    for (int32_t end = breaker->next(); end != icu::BreakIterator::DONE; start = end, end = breaker->next()) {
        if (!visit(region.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)))) {
            return false;
        }
    }
    return true;
}

// The characters of the text in order, until `visit` returns false. ICU's iterator over UTF-8 is
// slow, so runs of plain ASCII are split here and only the stretches around other characters,
// cut at boundaries that hold whatever surrounds them, go through ICU.
template <typename Visit>
void forEachCluster(std::string_view text, Visit visit) {
    // `position` stands on a cluster boundary at the top of each round, which is what lets the two
    // branches alternate without looking back.
    size_t position = 0;
    while (position < text.size()) {
        // An ASCII character can be handed out alone only if the next byte is ASCII too or the
        // text ends; otherwise a combining mark might follow and belong to it.
        const bool nextIsAscii = position + 1 == text.size() || isAscii(text[position + 1]);
        if (isAscii(text[position]) && nextIsAscii) {
            const bool crlf = text[position] == '\r' && position + 1 < text.size() && text[position + 1] == '\n';
            const size_t length = crlf ? 2 : 1;
            if (!visit(text.substr(position, length))) {
                return;
            }
            position += length;
            continue;
        }
        size_t end = position + 1;
        while (end < text.size() && !isAsciiBoundary(text, end)) {
            ++end;
        }
        if (!visitClustersWithICU(text.substr(position, end - position), visit)) {
            return;
        }
        position = end;
    }
}

icu::StringPiece piece(std::string_view text) {
    return icu::StringPiece(text.data(), static_cast<int32_t>(text.size()));
}

enum class CaseMapping { lower, upper, fold };

// Maps the whole text at once, since a mapping may depend on neighbouring letters (a Greek final
// sigma) or change the length ("ß" upper-cases to "SS"). The size reserved is therefore only a
// first guess.
std::string mapCase(std::string_view text, CaseMapping mapping) {
    std::string result;
    result.reserve(text.size());
    icu::StringByteSink<std::string> sink(&result);
    UErrorCode status = U_ZERO_ERROR;
    // The root locale ("") keeps language-specific rules (Turkish dotless i and the like) out.
    switch (mapping) {
        case CaseMapping::lower:
            icu::CaseMap::utf8ToLower("", 0, piece(text), sink, nullptr, status);
            break;
        case CaseMapping::upper:
            icu::CaseMap::utf8ToUpper("", 0, piece(text), sink, nullptr, status);
            break;
        case CaseMapping::fold:
            icu::CaseMap::utf8Fold(U_FOLD_CASE_DEFAULT, piece(text), sink, nullptr, status);
            break;
    }
    return U_SUCCESS(status) ? result : std::string(text);
}

// `instance` selects the form, such as NFC or NFD. Text already in that form is copied without
// running the normalizer.
std::string normalized(std::string_view text, const icu::Normalizer2* (*instance)(UErrorCode&)) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = instance(status);
    if (U_FAILURE(status)) {
        return std::string(text);
    }
    if (normalizer->isNormalizedUTF8(piece(text), status) && U_SUCCESS(status)) {
        return std::string(text);
    }
    // ICU functions do nothing when handed a failed status, so an error from the check above must
    // be cleared before normalizing.
    status = U_ZERO_ERROR;
    std::string result;
    icu::StringByteSink<std::string> sink(&result);
    normalizer->normalizeUTF8(0, piece(text), sink, nullptr, status);
    return U_SUCCESS(status) ? result : std::string(text);
}

bool isNonspacingMark(char32_t scalar) { return u_charType(static_cast<UChar32>(scalar)) == U_NON_SPACING_MARK; }

// Ill-formed bytes do not survive this pass: `scalars` turns them into U+FFFD, which is then
// written out as an ordinary character.
std::string withoutNonspacingMarks(std::string_view text) {
    std::string stripped;
    stripped.reserve(text.size());
    for (const char32_t scalar : scalars(text)) {
        if (!isNonspacingMark(scalar)) {
            appendScalar(stripped, scalar);
        }
    }
    return stripped;
}

// The comparison key of a text for case- and diacritic-insensitive matching: case-folded,
// decomposed without its nonspacing marks, then composed again. The marks are dropped before
// decomposing too: decomposition sorts each run of marks by combining class, at a cost that grows
// with the square of the run (a letter carrying 50,000 marks took seconds), and the sort never
// moves the characters that stay past each other, so the key is the same.
std::string searchKey(std::string_view text) {
    bool ascii = true;
    for (const char byte : text) {
        ascii = ascii && static_cast<unsigned char>(byte) < 0x80;
    }
    // Pure ASCII holds no marks and folds only A to Z, so this shortcut yields the same key as the
    // full path.
    if (ascii) {
        std::string key(text);
        for (char& byte : key) {
            if (byte >= 'A' && byte <= 'Z') {
                byte = static_cast<char>(byte - 'A' + 'a');
            }
        }
        return key;
    }
    // "É" as one scalar folds to "é" and passes the first stripping untouched; decomposition makes
    // it 'e' plus U+0301, and the second stripping leaves "e". A text made only of nonspacing
    // marks ends up with an empty key.
    const std::string folded = withoutNonspacingMarks(mapCase(text, CaseMapping::fold));
    return normalizedNFC(withoutNonspacingMarks(normalized(folded, icu::Normalizer2::getNFDInstance)));
}

bool hasProperty(char32_t scalar, UProperty property) {
    return u_hasBinaryProperty(static_cast<UChar32>(scalar), property) != 0;
}

}  // namespace

std::vector<std::string_view> graphemeClusters(std::string_view text) {
    std::vector<std::string_view> clusters;
    // A cluster takes at least one byte, so the byte count is an upper bound and the vector never
    // regrows.
    clusters.reserve(text.size());
    forEachCluster(text, [&](std::string_view cluster) {
        clusters.push_back(cluster);
        return true;
    });
    return clusters;
}

size_t graphemeCount(std::string_view text) {
    size_t count = 0;
    forEachCluster(text, [&](std::string_view) {
        ++count;
        return true;
    });
    return count;
}

std::string_view firstGraphemes(std::string_view text, size_t count) {
    size_t taken = 0;
    size_t end = 0;
    forEachCluster(text, [&](std::string_view cluster) {
        // The check comes before taking, so the walk stops at the cluster after the last wanted
        // one, and a count of 0 yields an empty view.
        if (taken == count) {
            return false;
        }
        ++taken;
        // Each cluster is a view into `text`, so the pointer difference is the byte offset of its
        // end.
        end = static_cast<size_t>(cluster.data() + cluster.size() - text.data());
        return true;
    });
    return text.substr(0, end);
}

std::string_view lastGraphemes(std::string_view text, size_t count) {
    if (count == 0 || text.empty()) {
        // An empty view placed at the end of `text`, so it still points into the caller's bytes.
        return text.substr(text.size());
    }
    ScopedUText utext;
    icu::BreakIterator* breaker = breakerOver(text, utext.text);
    if (breaker == nullptr) {
        return text;
    }
    // Walks backwards from the end, so the cost follows `count` and not the number of characters
    // before it. For "abc" and 2, `previous` gives 2 and then 1, and the result is "bc"; for 5 it
    // gives 2, 1, 0 and then DONE, and the whole text is returned.
    breaker->last();
    int32_t start = static_cast<int32_t>(text.size());
    for (size_t taken = 0; taken < count; ++taken) {
        const int32_t previous = breaker->previous();
        if (previous == icu::BreakIterator::DONE) {
            return text;
        }
        start = previous;
    }
    return text.substr(static_cast<size_t>(start));
}

std::u32string scalars(std::string_view text) {
    std::u32string result;
    result.reserve(text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t index = 0;
    while (index < length) {
        UChar32 scalar = 0;
        // U8_NEXT moves `index` past what it read, by at least one byte, and gives a negative
        // value for an ill-formed sequence. The loop therefore ends on any input.
        U8_NEXT(bytes, index, length, scalar);
        result.push_back(scalar < 0 ? U'\uFFFD' : static_cast<char32_t>(scalar));
    }
    return result;
}

// A text that really begins with U+0000 gives the same 0 as an empty one, so callers that care
// must test for emptiness first.
char32_t firstScalar(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t index = 0;
    UChar32 scalar = 0;
    U8_NEXT(bytes, index, static_cast<int32_t>(text.size()), scalar);
    return scalar < 0 ? U'\uFFFD' : static_cast<char32_t>(scalar);
}

bool anyScalar(std::string_view text, bool (*predicate)(char32_t)) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t index = 0;
    while (index < length) {
        UChar32 scalar = 0;
        U8_NEXT(bytes, index, length, scalar);
        // Ill-formed bytes reach the predicate as U+FFFD, so it never sees a negative value.
        if (predicate(scalar < 0 ? U'\uFFFD' : static_cast<char32_t>(scalar))) {
            return true;
        }
    }
    return false;
}

bool isSingleScalar(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t index = 0;
    UChar32 scalar = 0;
    U8_NEXT(bytes, index, static_cast<int32_t>(text.size()), scalar);
    // One decoding step must use up the text: 'e' plus U+0301 stops at byte 1 of 3 and is not
    // single. An ill-formed sequence read in one step, such as a lone 0xFF, does count.
    return static_cast<size_t>(index) == text.size();
}

void appendScalar(std::string& text, char32_t scalar) {
    uint8_t buffer[U8_MAX_LENGTH];
    int32_t length = 0;
    UBool failed = false;
    U8_APPEND(buffer, length, U8_MAX_LENGTH, static_cast<UChar32>(scalar), failed);
    // Surrogates and values above U+10FFFF have no UTF-8 form; U+FFFD is written in their place.
    if (failed) {
        text.append("\xEF\xBF\xBD");
        return;
    }
    text.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(length));
}

std::string lowercased(std::string_view text) { return mapCase(text, CaseMapping::lower); }

std::string uppercased(std::string_view text) { return mapCase(text, CaseMapping::upper); }

std::string normalizedNFC(std::string_view text) { return normalized(text, icu::Normalizer2::getNFCInstance); }

bool isWhitespaceOrNewline(char32_t scalar) {
    // These are control characters by general category, so the category test below would miss
    // them. That test does accept the no-break space U+00A0, a space separator.
    if ((scalar >= 0x09 && scalar <= 0x0D) || scalar == 0x85) {
        return true;
    }
    const int8_t type = u_charType(static_cast<UChar32>(scalar));
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

std::string_view trimWhitespaceAndNewlines(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 scalar = 0;
        U8_NEXT(bytes, next, length, scalar);
        // An ill-formed sequence counts as content: it stops the trimming and stays in the result.
        if (scalar < 0 || !isWhitespaceOrNewline(static_cast<char32_t>(scalar))) {
            break;
        }
        start = next;
    }
    int32_t end = length;
    while (end > start) {
        int32_t previous = end;
        UChar32 scalar = 0;
        // `start` is the lower limit for stepping back, so the two passes cannot cross. When the
        // text is all white space, the first pass already reached the end and the result is empty.
        U8_PREV(bytes, start, previous, scalar);
        if (scalar < 0 || !isWhitespaceOrNewline(static_cast<char32_t>(scalar))) {
            break;
        }
        end = previous;
    }
    return text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

std::string_view trimSpaces(std::string_view text) {
    const size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        return text.substr(text.size());
    }
    // A non-space exists at this point, so the second search cannot fail. In "  a b " the first is
    // at 2 and the last at 4, giving 3 bytes, "a b".
    return text.substr(start, text.find_last_not_of(' ') - start + 1);
}

std::string collapseWhitespaceRuns(std::string_view text) {
    // Compiled once; a pattern is immutable and may be shared by threads, a matcher may not.
    static const std::unique_ptr<icu::RegexPattern> pattern = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(u"\\s+", 0, status));
        return U_SUCCESS(status) ? std::move(compiled) : nullptr;
    }();
    if (pattern == nullptr) {
        return std::string(text);
    }
    // The matcher refers to this string without copying it, so it needs a named variable that
    // outlives the matcher.
    const icu::UnicodeString input = icu::UnicodeString::fromUTF8(piece(text));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(input, status));
    if (U_FAILURE(status)) {
        return std::string(text);
    }
    const icu::UnicodeString replaced = matcher->replaceAll(u" ", status);
    if (U_FAILURE(status)) {
        return std::string(text);
    }
    std::string result;
    replaced.toUTF8String(result);
    return result;
}

bool isAlphabetic(char32_t scalar) { return hasProperty(scalar, UCHAR_ALPHABETIC); }

bool hasNumericType(char32_t scalar) {
    // Wider than decimal digits: "½" (U+00BD) has a numeric type as well.
    return u_getIntPropertyValue(static_cast<UChar32>(scalar), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isUppercaseScalar(char32_t scalar) { return hasProperty(scalar, UCHAR_UPPERCASE); }

bool isLowercaseScalar(char32_t scalar) { return hasProperty(scalar, UCHAR_LOWERCASE); }

bool isCasedScalar(char32_t scalar) { return hasProperty(scalar, UCHAR_CASED); }

bool isLetterCharacter(std::string_view character) {
    return !character.empty() && isAlphabetic(firstScalar(character));
}

bool isNumberCharacter(std::string_view character) {
    return !character.empty() && hasNumericType(firstScalar(character));
}

bool isUppercaseCharacter(std::string_view character) {
    if (isSingleScalar(character)) {
        return isUppercaseScalar(firstScalar(character));
    }
    // The cased test keeps out characters without case, which upper-casing also leaves unchanged.
    // 'E' plus U+0301 passes both: it is unchanged by upper-casing but changed by lower-casing.
    return !character.empty() && uppercased(character) == character && isCasedCharacter(character);
}

bool isLowercaseCharacter(std::string_view character) {
    if (isSingleScalar(character)) {
        return isLowercaseScalar(firstScalar(character));
    }
    return !character.empty() && lowercased(character) == character && isCasedCharacter(character);
}

bool isCasedCharacter(std::string_view character) {
    if (isSingleScalar(character)) {
        return isCasedScalar(firstScalar(character));
    }
    return !character.empty() && (lowercased(character) != character || uppercased(character) != character);
}

std::optional<size_t> findIgnoringCaseAndDiacritics(std::string_view haystack, std::string_view needle) {
    const auto span = findSpanIgnoringCaseAndDiacritics(haystack, needle);
    return span ? std::optional<size_t>(span->start) : std::nullopt;
}

std::optional<CharacterSpan> findSpanIgnoringCaseAndDiacritics(std::string_view haystack, std::string_view needle) {
    const std::string wanted = searchKey(needle);
    // An empty key would match at every position. It also arises from a needle that holds only
    // nonspacing marks.
    if (wanted.empty()) {
        return std::nullopt;
    }
    // Fold character by character and remember where each character's key starts, so that
    // a match is accepted only when it begins and ends on character boundaries.
    const auto clusters = graphemeClusters(haystack);
    std::string folded;
    folded.reserve(haystack.size());
    std::vector<std::ptrdiff_t> characterAt;
    characterAt.reserve(haystack.size() + 1);
    for (size_t index = 0; index < clusters.size(); ++index) {
        // -1 marks a key byte that does not start a character. "Straße" becomes "strasse" with
        // starts 0, 1, 2, 3, 4, -1, 5 and a final 6, because "ß" fills two bytes.
        characterAt.resize(folded.size() + 1, -1);
        // A character whose key is empty shares its offset with the one after it; the earlier
        // index is kept.
        if (characterAt[folded.size()] < 0) {
            characterAt[folded.size()] = static_cast<std::ptrdiff_t>(index);
        }
        folded += searchKey(clusters[index]);
    }
    // One entry past the last key byte lets a match that ends with the haystack find its end, and
    // keeps `at + wanted.size()` within the vector.
    characterAt.resize(folded.size() + 1, -1);
    if (characterAt[folded.size()] < 0) {
        characterAt[folded.size()] = static_cast<std::ptrdiff_t>(clusters.size());
    }
    // The search resumes one byte further, not after the rejected match, so overlapping candidates
    // are tried too. In "Straße", "se" is found at 5, inside the "ß", and rejected; "strasse" runs
    // from 0 to 7 and gives start 0 and count 6.
    for (size_t at = folded.find(wanted); at != std::string::npos; at = folded.find(wanted, at + 1)) {
        const std::ptrdiff_t start = characterAt[at];
        const std::ptrdiff_t end = characterAt[at + wanted.size()];
        if (start >= 0 && end >= 0) {
            return CharacterSpan{static_cast<size_t>(start), static_cast<size_t>(end - start)};
        }
    }
    return std::nullopt;
}

}  // namespace vellowstrand
