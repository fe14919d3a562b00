#include "store/SearchTokenizer.hpp"

#include <unicode/uchar.h>

#include <span>
#include <unordered_set>

#include "platform/Unicode.hpp"

namespace vellowstrand {

namespace {

using Characters = std::span<const std::string_view>;

// The characters of a run are adjacent views into one text, so the run is one view too.
std::string_view textOf(Characters run) {
    if (run.empty()) {
        return {};
    }
    const char* begin = run.front().data();
    const char* end = run.back().data() + run.back().size();
    return {begin, static_cast<size_t>(end - begin)};
}

bool isJoiner(std::string_view character) {
    return character == "_" || character == "/" || character == "." || character == "-";
}

// Ranges where unicode61's answer differs from ICU's categories aged back to Unicode 6.1.
struct TokenScalarOverride {
    char32_t first;
    char32_t last;
    bool isTokenScalar;
};

constexpr TokenScalarOverride tokenScalarOverrides[] = {
    // Combining diacritics, which unicode61 keeps inside a token and then folds away.
    {0x0300, 0x0304, true}, {0x0306, 0x030C, true}, {0x030F, 0x030F, true}, {0x0311, 0x0311, true},
    {0x031B, 0x031B, true}, {0x0323, 0x0328, true}, {0x032D, 0x032E, true}, {0x0330, 0x0331, true},
    // Categories changed since 6.1: two Mongolian letters became marks, some vowel signs letters.
    {0x1885, 0x1886, true}, {0x19B0, 0x19C0, false}, {0x19C8, 0x19C9, false}, {0x1CF2, 0x1CF3, false},
    // Unlike every other noncharacter, the last two of the first plane separate.
    {0xFFFE, 0xFFFF, false},
};

bool isNewerThanUnicode61(UChar32 scalar) {
    UVersionInfo age{};
    u_charAge(scalar, age);
    return age[0] > 6 || (age[0] == 6 && age[1] > 1);
}

// What the index's unicode61 tokenizer keeps inside a token. It decides by its own Unicode 6.1
// tables: letters, numbers, private use and every code point unassigned in 6.1, so an emoji of a
// later version is a token character while an older one is a separator.
bool isIndexTokenScalar(char32_t scalar) {
    if (scalar < 0x80) {
        return (scalar >= '0' && scalar <= '9') || (scalar >= 'a' && scalar <= 'z') || (scalar >= 'A' && scalar <= 'Z');
    }
    for (const auto& range : tokenScalarOverrides) {
        if (scalar >= range.first && scalar <= range.last) {
            return range.isTokenScalar;
        }
    }
    const auto codePoint = static_cast<UChar32>(scalar);
    constexpr auto tokenCategories = U_GC_L_MASK | U_GC_N_MASK | U_GC_CO_MASK | U_GC_CN_MASK;
    return isNewerThanUnicode61(codePoint) || (U_GET_GC_MASK(codePoint) & tokenCategories) != 0;
}

// A character belongs to a word when the index keeps any of its scalars inside a token, so that
// no token of the index reaches across a word's edge, and a word always finds the text it came
// from. The joiners stay inside words too; the parts split at them.
bool isWordCharacter(std::string_view character) {
    return isJoiner(character) || anyScalar(character, isIndexTokenScalar);
}

bool isCJKScalar(char32_t scalar) {
    return (scalar >= 0x3040 && scalar <= 0x30FF) || (scalar >= 0x3400 && scalar <= 0x4DBF) ||
           (scalar >= 0x4E00 && scalar <= 0x9FFF) || (scalar >= 0xF900 && scalar <= 0xFAFF) ||
           (scalar >= 0xAC00 && scalar <= 0xD7AF);
}

bool containsNonCJKScalar(std::string_view text) {
    return anyScalar(text, [](char32_t scalar) { return !isCJKScalar(scalar); });
}

// A term without one has no token in the index and could never match.
bool containsIndexTokenScalar(std::string_view text) { return anyScalar(text, isIndexTokenScalar); }

// Maximal runs of characters that satisfy `keep`, in order.
template <typename Keep>
std::vector<Characters> runsOf(Characters characters, Keep keep) {
    std::vector<Characters> runs;
    size_t start = 0;
    for (size_t index = 0; index <= characters.size(); ++index) {
        if (index == characters.size() || !keep(characters[index])) {
            if (index > start) {
                runs.push_back(characters.subspan(start, index - start));
            }
            start = index + 1;
        }
    }
    return runs;
}

void appendCamelCaseParts(Characters piece, std::vector<std::string>& parts) {
    std::vector<bool> upper(piece.size());
    std::vector<bool> lower(piece.size());
    for (size_t index = 0; index < piece.size(); ++index) {
        upper[index] = isUppercaseCharacter(piece[index]);
        lower[index] = !upper[index] && isLowercaseCharacter(piece[index]);
    }
    size_t partStart = 0;
    for (size_t index = 1; index < piece.size(); ++index) {
        const bool lowerAfter = index + 1 < piece.size() && lower[index + 1];
        if (upper[index] && (lower[index - 1] || lowerAfter)) {
            parts.push_back(lowercased(textOf(piece.subspan(partStart, index - partStart))));
            partStart = index;
        }
    }
    if (partStart < piece.size()) {
        parts.push_back(lowercased(textOf(piece.subspan(partStart))));
    }
}

void appendIdentifierSubtokens(std::string_view text, std::vector<std::string>& parts) {
    const auto characters = graphemeClusters(text);
    for (const Characters word : runsOf(characters, isWordCharacter)) {
        for (const Characters piece : runsOf(word, [](std::string_view c) { return !isJoiner(c); })) {
            std::vector<std::string> pieceParts;
            appendCamelCaseParts(piece, pieceParts);
            for (auto& part : pieceParts) {
                part = lowercased(part);
                if (containsNonCJKScalar(part)) {
                    parts.push_back(std::move(part));
                }
            }
        }
    }
}

void appendCjkBigrams(std::string_view text, std::vector<std::string>& pairs) {
    const auto characters = graphemeClusters(text);
    const auto isCJKCharacter = [](std::string_view c) { return !containsNonCJKScalar(c); };
    for (const Characters run : runsOf(characters, isCJKCharacter)) {
        for (size_t index = 0; index + 1 < run.size(); ++index) {
            pairs.emplace_back(textOf(run.subspan(index, 2)));
        }
    }
}

std::string joined(const std::vector<std::string>& elements, std::string_view separator) {
    std::string result;
    for (const auto& element : elements) {
        if (!result.empty()) {
            result += separator;
        }
        result += element;
    }
    return result;
}

}  // namespace

std::vector<std::string> splitSearchWords(std::string_view text) {
    const auto characters = graphemeClusters(text);
    std::vector<std::string> words;
    for (const Characters word : runsOf(characters, isWordCharacter)) {
        words.emplace_back(textOf(word));
    }
    return words;
}

std::vector<std::string> camelCaseParts(std::string_view piece) {
    const auto characters = graphemeClusters(piece);
    std::vector<std::string> parts;
    appendCamelCaseParts(characters, parts);
    return parts;
}

std::vector<std::string> identifierSubtokens(std::string_view text) {
    std::vector<std::string> parts;
    appendIdentifierSubtokens(text, parts);
    return parts;
}

std::vector<std::string> cjkBigrams(std::string_view text) {
    std::vector<std::string> pairs;
    appendCjkBigrams(text, pairs);
    return pairs;
}

std::vector<std::string> uniqueTermsPreservingOrder(const std::vector<std::string>& terms) {
    std::vector<std::string> unique;
    std::unordered_set<std::string> seen;
    for (const auto& term : terms) {
        if (seen.insert(normalizedNFC(term)).second) {
            unique.push_back(term);
        }
    }
    return unique;
}

std::string makeSearchIndexText(std::string_view text) {
    const std::string lower = lowercased(text);
    std::vector<std::string> elements;
    if (!lower.empty()) {
        elements.push_back(lower);
    }
    appendIdentifierSubtokens(text, elements);
    appendCjkBigrams(lower, elements);
    return joined(elements, " ");
}

std::vector<std::string> makeSearchQueryTerms(std::string_view query) {
    const std::string lower = lowercased(query);
    std::vector<std::string> terms;
    for (auto& word : splitSearchWords(lower)) {
        // A word made only of CJK characters is represented by its pairs.
        if (containsNonCJKScalar(word)) {
            terms.push_back(std::move(word));
        }
    }
    appendIdentifierSubtokens(query, terms);
    appendCjkBigrams(lower, terms);
    std::erase_if(terms, [](const std::string& term) { return !containsIndexTokenScalar(term); });
    return uniqueTermsPreservingOrder(terms);
}

std::vector<std::string> makeMatchPhrases(std::string_view query) {
    std::vector<std::string> phrases;
    for (const auto& term : makeSearchQueryTerms(query)) {
        std::string phrase = "\"";
        for (const char byte : term) {
            phrase += byte;
            if (byte == '"') {
                phrase += '"';
            }
        }
        phrase += '"';
        phrases.push_back(std::move(phrase));
    }
    return phrases;
}

std::string joinedMatchPhrases(const std::vector<std::string>& phrases) { return joined(phrases, " AND "); }

std::optional<std::string> makeMatchExpression(std::string_view query) {
    const auto phrases = makeMatchPhrases(query);
    if (phrases.empty()) {
        return std::nullopt;
    }
    return joinedMatchPhrases(phrases);
}

}  // namespace vellowstrand
