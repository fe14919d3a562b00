/*
 * Composes the texts that depend on values known at run time, with one shared version format for
 * the sidebar and the contact card.
 */
#include "support/SettingsTexts.hpp"

namespace vellowstrand::SettingsTexts {

namespace {

std::string versionText(std::string_view version, std::string_view build) {
    std::string text(version);
    text += " (";
    text += build;
    text += ')';
    return text;
}

}  // namespace

std::string shortcutDescription(std::string_view problem) {
    std::string text(shortcutRow.detail);
    // The separating space is added together with the problem, so a working shortcut leaves the
    // detail exactly as "Open Search from any application."
    if (!problem.empty()) {
        text += ' ';
        text += problem;
    }
    return text;
}

std::string terminalDescription(std::string_view terminalDisplayName) {
    std::string text = "Resume in a new ";
    text += terminalDisplayName;
    text += " window using your login shell.";
    return text;
}

std::string sidebarFooter(std::string_view version, std::string_view build) {
    return "VERSION " + versionText(version, build);
}

std::string contactVersionLine(std::string_view version, std::string_view build) {
    return std::string(productName) + ' ' + versionText(version, build);
}

}  // namespace vellowstrand::SettingsTexts
