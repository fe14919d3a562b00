#include "views/SearchRowText.hpp"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <algorithm>
#include <string_view>

#include "platform/Unicode.hpp"
#include "store/DomainTypes.hpp"

namespace vellowstrand {

namespace {

// The zone is read once and kept, as a fixed zone rather than one that follows the system.
const QTimeZone& rowTimeZone() {
    static const QTimeZone zone = QTimeZone::systemTimeZone();
    return zone;
}

int utf16Length(std::string_view text) {
    return static_cast<int>(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).size());
}

// The range of `needle` in `line`, found by characters and measured in the line (folding may make
// the two differ in length), converted to UTF-16 units.
std::optional<EmphasisRange> findRange(const std::string& line, std::string_view needle) {
    const auto found = findSpanIgnoringCaseAndDiacritics(line, needle);
    if (!found) {
        return std::nullopt;
    }
    const auto characters = graphemeClusters(line);
    int start = 0;
    for (size_t index = 0; index < found->start; ++index) {
        start += utf16Length(characters[index]);
    }
    int length = 0;
    for (size_t index = found->start; index < found->start + found->count; ++index) {
        length += utf16Length(characters[index]);
    }
    return EmphasisRange{start, length};
}

std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> found;
    size_t at = 0;
    while (at < text.size()) {
        const size_t begin = text.find_first_not_of(" \t\n", at);
        if (begin == std::string_view::npos) {
            break;
        }
        const size_t end = std::min(text.find_first_of(" \t\n", begin), text.size());
        found.push_back(text.substr(begin, end - begin));
        at = end;
    }
    return found;
}

}  // namespace

std::optional<std::string> searchRowTimeText(const SearchResult& result) {
    if (!result.updatedAt) {
        return std::nullopt;
    }
    // toString with a pattern uses the C locale: ASCII digits and the Gregorian calendar.
    const QDateTime time = QDateTime::fromSecsSinceEpoch(*result.updatedAt, rowTimeZone());
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
}

std::string searchRowSnippetLine(const SearchResult& result) {
    if (result.isArchived) {
        return archivedSnippetText;
    }
    return result.snippet.empty() ? std::string(emptySnippetText) : result.snippet;
}

std::string searchRowAccessibilityLabel(const SearchResult& result) {
    return result.title + ", " + std::string(displayName(result.source)) + ", " +
           result.projectName.value_or("no project");
}

std::vector<EmphasisRange> snippetEmphasis(const SearchResult& result, const std::string& query) {
    const std::string_view trimmed = trimWhitespaceAndNewlines(query);
    if (result.isArchived || result.snippet.empty() || trimmed.empty()) {
        return {};
    }
    if (const auto whole = findRange(result.snippet, trimmed)) {
        return {*whole};
    }
    std::vector<EmphasisRange> ranges;
    for (const std::string_view word : words(trimmed)) {
        if (const auto range = findRange(result.snippet, word)) {
            ranges.push_back(*range);
        }
    }
    std::sort(ranges.begin(), ranges.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    return ranges;
}

}  // namespace vellowstrand
