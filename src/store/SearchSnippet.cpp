/*
 * Cuts a window of whole grapheme clusters out of the collapsed body, placed so that some text
 * before the match stays visible.
 */
#include "store/SearchSnippet.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/Unicode.hpp"

namespace vellowstrand {

namespace {

constexpr size_t snippetLeadCharacters = 55;
constexpr size_t snippetCharacters = 180;
constexpr std::string_view ellipsis = "\xE2\x80\xA6";

// Expects adjacent views into one text and end no greater than their count. The early return also
// keeps end - 1 from wrapping at 0.
std::string_view charactersBetween(const std::vector<std::string_view>& characters, size_t start, size_t end) {
    if (start >= end) {
        return {};
    }
    const char* begin = characters[start].data();
    const char* finish = characters[end - 1].data() + characters[end - 1].size();
    return {begin, static_cast<size_t>(finish - begin)};
}

}  // namespace

std::string makeSearchSnippet(std::string_view body, std::string_view query) {
    const std::string collapsed = collapseWhitespaceRuns(body);
    const auto found = query.empty() ? std::nullopt : findIgnoringCaseAndDiacritics(collapsed, query);
    if (!found) {
        return std::string(firstGraphemes(collapsed, snippetCharacters));
    }
    const auto characters = graphemeClusters(collapsed);
    // The match position counts characters, not bytes. With a match at 100 in 300 characters,
    // start is 45 and end 225, so both sides get an ellipsis; a match at 55 or earlier starts the
    // window at 0.
    const size_t start = *found > snippetLeadCharacters ? *found - snippetLeadCharacters : 0;
    const size_t end = start + std::min(snippetCharacters, characters.size() - start);
    std::string snippet;
    if (start > 0) {
        snippet += ellipsis;
    }
    snippet += charactersBetween(characters, start, end);
    if (end < characters.size()) {
        snippet += ellipsis;
    }
    return snippet;
}

}  // namespace vellowstrand
