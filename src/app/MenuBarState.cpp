/*
 * Turns the source list, the statistics and the ready flag into the words and counts that the tray
 * icon and its panel show. Nothing is cached: a text is worked out again on each call, so
 * replacing the fields is enough to refresh it. The title is chosen from the status, and the
 * status from the two source checks before the ready flag.
 */
#include "app/MenuBarState.hpp"

#include <algorithm>

namespace vellowstrand {

namespace {

bool anySourceIn(const std::vector<SourceOverview>& overviews, SourceIndexState state) {
    return std::any_of(overviews.begin(), overviews.end(),
                       [state](const SourceOverview& overview) { return overview.state == state; });
}

struct TimeUnit {
    std::int64_t seconds;
    const char* name;
};

// Largest first; a month is 30 days and a year 365, as near as words need.
constexpr TimeUnit timeUnits[] = {
    {365 * 86400, "year"}, {30 * 86400, "month"}, {7 * 86400, "week"}, {86400, "day"},
    {3600, "hour"},        {60, "minute"},        {1, "second"},
};

}  // namespace

bool MenuBarState::hasDegradedSource() const { return anySourceIn(overviews, SourceIndexState::degraded); }

bool MenuBarState::hasIndexingSource() const { return anySourceIn(overviews, SourceIndexState::indexing); }

std::size_t MenuBarState::readySourceCount() const {
    return static_cast<std::size_t>(std::count_if(overviews.begin(), overviews.end(), [](const SourceOverview& overview) {
        return overview.state == SourceIndexState::ready;
    }));
}

MenuBarStatus MenuBarState::status() const {
    if (hasDegradedSource()) {
        return MenuBarStatus::degraded;
    }
    if (hasIndexingSource()) {
        return MenuBarStatus::indexing;
    }
    // With no sources listed, both checks above are false and the flag alone decides.
    return isReady ? MenuBarStatus::ready : MenuBarStatus::preparing;
}

std::string MenuBarState::statusTitle() const {
    switch (status()) {
        case MenuBarStatus::degraded:
            return "Some sources need attention";
        case MenuBarStatus::indexing:
            return "Indexing";
        case MenuBarStatus::ready:
            return "Ready";
        case MenuBarStatus::preparing:
            break;
    }
    return "Preparing local index";
}

std::string MenuBarState::readyCountText() const {
    return std::to_string(readySourceCount()) + "/" + std::to_string(overviews.size());
}

std::optional<std::string> MenuBarState::updatedText(Timestamp now) const {
    if (!statistics.lastIndexedAt) {
        return std::nullopt;
    }
    return "Updated " + elapsedWords(now - *statistics.lastIndexedAt) + " ago";
}

// The range test comes first, so back() is not reached on an empty list.
bool MenuBarState::dividerFollowsRow(std::size_t index) const {
    // Rows are told apart by their source, so the rule reads the source, not the position.
    return index < overviews.size() && overviews[index].source != overviews.back().source;
}

std::string MenuBarState::accessibilityLabel() const {
    return hasDegradedSource() ? "Vellowstrand \u2014 some sources need attention" : "Vellowstrand";
}

// Takes the first unit that fits and drops the remainder: 90 is below 3600 but not below 60, so 90
// / 60 = 1 gives "1 minute". This relies on the table running from largest to smallest.
std::string elapsedWords(std::int64_t seconds) {
    seconds = std::max<std::int64_t>(seconds, 0);
    for (const TimeUnit& unit : timeUnits) {
        // Zero reaches no unit's length, so the last one takes it and gives "0 seconds".
        if (seconds >= unit.seconds || unit.seconds == 1) {
            const std::int64_t count = seconds / unit.seconds;
            return std::to_string(count) + " " + unit.name + (count == 1 ? "" : "s");
        }
    }
    return {};
}

}  // namespace vellowstrand
