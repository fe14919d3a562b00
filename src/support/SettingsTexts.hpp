#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "ui/FeedbackCategory.hpp"

namespace vellowstrand {

// The fixed texts of the settings window and the rules that compose the others.
namespace SettingsTexts {

// A settings row: its key names it in the layout log ("row.<key>", "control.<key>").
struct Row {
    std::string_view key;
    std::string_view title;
    std::string_view detail;
};

// A row of the support page; its key is "support." followed by the button's text.
struct SupportRow {
    Row row;
    std::string_view button;
    // The form the button opens; none for the privacy row, which opens the policy page.
    std::optional<FeedbackCategory> category;
};

inline constexpr std::string_view productName = "Vellowstrand";

inline constexpr Row menuBarRow{"menu_bar", "Show in menu bar",
                                "Keep the Vellowstrand status icon in the system tray."};
inline constexpr Row shortcutRow{"shortcut", "Global shortcut", "Open Search from any application."};
// The shortcut row's detail: its description, then why the shortcut does nothing now, if it does not.
std::string shortcutDescription(std::string_view problem);
// The terminal row's detail is terminalDescription().
inline constexpr std::string_view terminalKey = "terminal";
inline constexpr std::string_view terminalTitle = "Preferred terminal";

inline constexpr std::string_view privacyCardTitle = "Your history stays on this computer.";
inline constexpr std::string_view privacyCardText =
    "Vellowstrand reads local source files and stores its search index in SQLite. Conversation content is not "
    "sent to a server.";

inline constexpr std::array<SupportRow, 4> supportRows{{
    {{"support.Send Feedback", "Send feedback",
      "Tell us what works, what feels confusing, or what would make Vellowstrand more useful."},
     "Send Feedback",
     FeedbackCategory::feedback},
    {{"support.Report a Bug", "Report a bug",
      "Submit a structured report with optional system information. No conversation content or local paths are "
      "included."},
     "Report a Bug",
     FeedbackCategory::bug},
    {{"support.Request Feature", "Request a feature",
      "Describe what you are trying to accomplish and what is difficult today."},
     "Request Feature",
     FeedbackCategory::feature},
    {{"support.View Policy", "Privacy",
      "Learn what Vellowstrand keeps locally and what is shared only when you choose to contact us."},
     "View Policy",
     std::nullopt},
}};

inline constexpr std::string_view sourcesFootnote =
    "Sources are detected and indexed locally. This screen is read-only in the current milestone.";
inline constexpr std::string_view contactHeading = "CONTACT";
inline constexpr std::string_view copyButton = "Copy";
inline constexpr std::string_view supportNotice = "Email address copied.";

// "Resume in a new Ghostty window using your login shell."
std::string terminalDescription(std::string_view terminalDisplayName);
// The sidebar's footer: "VERSION 1.2.0 (7)".
std::string sidebarFooter(std::string_view version, std::string_view build);
// The contact card's last line: "Vellowstrand 1.2.0 (7)".
std::string contactVersionLine(std::string_view version, std::string_view build);

}  // namespace SettingsTexts

}  // namespace vellowstrand
