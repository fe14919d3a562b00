/*
 * Gives each page one lower-case word and derives the rest from it: parsing looks for the page
 * with the same word, and both headings are that word recased.
 */
#include "support/SettingsPage.hpp"

#include <algorithm>
#include <cctype>

namespace vellowstrand {

std::string_view rawValue(SettingsPage page) {
    switch (page) {
        case SettingsPage::general:
            return "general";
        case SettingsPage::sources:
            return "sources";
        case SettingsPage::support:
            return "support";
    }
    // Reached only by a value outside the named pages.
    return "general";
}

std::optional<SettingsPage> settingsPage(std::string_view raw) {
    for (const SettingsPage page : allSettingsPages) {
        if (rawValue(page) == raw) {
            return page;
        }
    }
    return std::nullopt;
}

std::string eyebrow(SettingsPage page) {
    std::string text(rawValue(page));
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char character) { return static_cast<char>(std::toupper(character)); });
    return text;
}

std::string title(SettingsPage page) {
    std::string text(rawValue(page));
    // front() needs a non-empty string, which each rawValue() result is.
    text.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(text.front())));
    return text;
}

}  // namespace vellowstrand
