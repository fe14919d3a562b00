#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/SharedRecords.hpp"

namespace vellowstrand {

// The overall state the tray panel's header shows, in the order its rules are tried.
enum class MenuBarStatus { degraded, indexing, ready, preparing };

// What the tray icon and its panel show, taken from the application model; every text and count
// of the panel is a plain function of it.
struct MenuBarState {
    std::vector<SourceOverview> overviews;
    DatabaseStatistics statistics;
    bool isReady = false;

    bool hasDegradedSource() const;
    bool hasIndexingSource() const;
    // Sources whose state is ready; checking, indexing, degraded and not detected do not count.
    std::size_t readySourceCount() const;

    // A degraded source wins over an indexing one, which wins over readiness. Neither the model's
    // status text nor its start-up error shows here: a failed start-up stays "preparing".
    MenuBarStatus status() const;
    std::string statusTitle() const;
    // Ready sources over all sources, as "3/4".
    std::string readyCountText() const;
    // "Updated " and the time since the last indexing in words and " ago"; none before any.
    std::optional<std::string> updatedText(Timestamp now) const;
    // Whether a divider follows the row at `index`: between rows, never after the last.
    bool dividerFollowsRow(std::size_t index) const;
    // The tray icon's accessible label.
    std::string accessibilityLabel() const;
};

// Elapsed whole seconds in words, in the largest unit that fits: "1 second", "5 minutes",
// "2 hours", "3 days", "1 week", "4 months", "2 years". A time in the future counts as none.
std::string elapsedWords(std::int64_t seconds);

// The panel's action rows, top to bottom; a hint is only shown, the menus carry the shortcuts.
struct MenuBarAction {
    enum class Kind { sendFeedback, settings, quit };
    Kind kind;
    const char* title;
    const char* hint;
};
inline constexpr MenuBarAction menuBarActions[] = {
    {MenuBarAction::Kind::sendFeedback, "Send Feedback\u2026", ""},
    {MenuBarAction::Kind::settings, "Settings", "Ctrl+,"},
    {MenuBarAction::Kind::quit, "Quit", "Ctrl+Q"},
};

}  // namespace vellowstrand
