#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "views/TranscriptProjection.hpp"

namespace vellowstrand {

// Which invocations a footer lists: all of them, the failed ones, or those of one tool (compared
// as written, case included).
struct ToolActivityFilter {
    enum class Kind { all, failed, tool };
    Kind kind = Kind::all;
    std::string toolName;

    static ToolActivityFilter all() { return {}; }
    static ToolActivityFilter failed() { return {Kind::failed, {}}; }
    static ToolActivityFilter tool(std::string name) { return {Kind::tool, std::move(name)}; }
    bool operator==(const ToolActivityFilter&) const = default;
};

// A footer's own state: collapsed with every invocation when its row first shows.
struct ToolFooterState {
    bool isExpanded = false;
    ToolActivityFilter filter;
};

std::vector<const ToolInvocation*> filteredInvocations(const ToolActivitySummary& activity,
                                                       const ToolActivityFilter& filter);
int failedCount(const ToolActivitySummary& activity);

// "1 call", "5 calls"; "1 failed", "2 failed".
std::string callChipTitle(int calls);
std::string failedChipTitle(int failed);
std::string toolChipTitle(const ToolActivityCount& count);

// A chip is selected while the list is open with its filter.
bool isChipSelected(const ToolFooterState& state, const ToolActivityFilter& chip);
// A selected chip closes the list; any other opens it filtered its way.
ToolFooterState afterChipClick(const ToolFooterState& state, const ToolActivityFilter& chip);

// The symbol of a tool's chip, chosen without regard to case.
std::string toolSymbolName(const std::string& toolName);

enum class InvocationStatus { failed, pending, completed };
InvocationStatus invocationStatus(const ToolInvocation& invocation);
const char* statusText(InvocationStatus status);
const char* statusSymbolName(InvocationStatus status);

// The ids an expansion fetches in one call: calls, then results, then errors.
std::vector<std::string> blockIDsToLoad(const ToolInvocation& invocation);

// A tool's input as it was written: JSON writers that escape "/" as "\/" leave it so in the stored
// text, which is kept; only what is shown loses the escape ("\\/" stays an escaped backslash).
std::string withUnescapedSlashes(std::string_view text);

}  // namespace vellowstrand
