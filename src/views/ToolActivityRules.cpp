/*
 * Decides what a tool activity footer shows, with no widgets and no stored state: plain data goes
 * in and titles, symbol names, statuses or a new footer state come out. A click passes the current
 * state through afterChipClick, and the filter in the state it returns can then be given to
 * filteredInvocations to get the rows. Opening a row needs the ids from blockIDsToLoad.
 */
#include "views/ToolActivityRules.hpp"

#include <algorithm>
#include <array>

#include "platform/Unicode.hpp"

namespace vellowstrand {

// The pointers refer to elements of activity.invocations, in their order there, so the result is
// usable only while that vector lives and isn't changed.
std::vector<const ToolInvocation*> filteredInvocations(const ToolActivitySummary& activity,
                                                       const ToolActivityFilter& filter) {
    std::vector<const ToolInvocation*> listed;
    for (const auto& invocation : activity.invocations) {
        const bool wanted = filter.kind == ToolActivityFilter::Kind::all ||
                            (filter.kind == ToolActivityFilter::Kind::failed && invocation.failed()) ||
                            (filter.kind == ToolActivityFilter::Kind::tool && invocation.toolName == filter.toolName);
        if (wanted) listed.push_back(&invocation);
    }
    return listed;
}

int failedCount(const ToolActivitySummary& activity) {
    return static_cast<int>(std::count_if(activity.invocations.begin(), activity.invocations.end(),
                                          [](const ToolInvocation& invocation) { return invocation.failed(); }));
}

// Only exactly one is singular, so zero reads "0 calls".
std::string callChipTitle(int calls) { return calls == 1 ? "1 call" : std::to_string(calls) + " calls"; }

std::string failedChipTitle(int failed) { return std::to_string(failed) + " failed"; }

std::string toolChipTitle(const ToolActivityCount& count) { return std::to_string(count.count) + " " + count.toolName; }

// A collapsed list selects no chip, even though its state still holds a filter.
bool isChipSelected(const ToolFooterState& state, const ToolActivityFilter& chip) {
    return state.isExpanded && state.filter == chip;
}

ToolFooterState afterChipClick(const ToolFooterState& state, const ToolActivityFilter& chip) {
    if (isChipSelected(state, chip)) {
        // Closing keeps the filter. With the failed chip open, one click gives {false, failed}; a
        // second finds no selected chip and gives {true, failed}.
        return {false, state.filter};
    }
    return {true, chip};
}

std::string toolSymbolName(const std::string& toolName) {
    struct Group {
        std::array<const char*, 4> names;
        const char* symbol;
    };
    // Shorter groups are padded with nullptr to fill the four places, which is why the loop tests
    // name before comparing: building a comparison from a null pointer would be undefined.
    static constexpr Group groups[] = {
        {{"exec", "shell", "shell_command", "terminal"}, "terminal"},
        {{"request_user_input", "ask", "question", nullptr}, "questionmark.bubble"},
        {{"read", "read_file", "open", nullptr}, "doc.text.magnifyingglass"},
        {{"write", "write_file", "edit", "apply_patch"}, "square.and.pencil"},
        {{"search", "find", "grep", nullptr}, "magnifyingglass"},
    };
    const std::string lowered = lowercased(toolName);
    for (const auto& group : groups) {
        for (const char* name : group.names) {
            // The whole name must match: "Shell" gives "terminal", while "read_files" falls
            // through to the wrench.
            if (name && lowered == name) return group.symbol;
        }
    }
    return "wrench.and.screwdriver";
}

// The order of the tests matters: an error outranks any result, so an invocation holding both is
// failed, and one with neither is pending.
InvocationStatus invocationStatus(const ToolInvocation& invocation) {
    if (!invocation.errors.empty()) return InvocationStatus::failed;
    if (invocation.results.empty()) return InvocationStatus::pending;
    return InvocationStatus::completed;
}

const char* statusText(InvocationStatus status) {
    switch (status) {
        case InvocationStatus::failed: return "Failed";
        case InvocationStatus::pending: return "Pending";
        case InvocationStatus::completed: return "Completed";
    }
    // Reached only by a value outside the enumerators.
    return "";
}

const char* statusSymbolName(InvocationStatus status) {
    switch (status) {
        case InvocationStatus::failed: return "exclamationmark.triangle.fill";
        case InvocationStatus::pending: return "clock";
        case InvocationStatus::completed: return "checkmark.circle.fill";
    }
    return "";
}

std::string withUnescapedSlashes(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (size_t index = 0; index < text.size(); ++index) {
        // A backslash that ends the text has nothing to escape, so it is copied as it is by the
        // other branch.
        if (text[index] == '\\' && index + 1 < text.size()) {
            // An escape and the character it escapes go together, so "\\/" is not read as "\/".
            if (text[index + 1] != '/') shown += text[index];
            // Stepping index here consumes the pair. "a\/b" becomes "a/b"; in "\\/" the first two
            // characters are copied together and the slash then stands alone, so nothing is
            // dropped.
            shown += text[++index];
        } else {
            shown += text[index];
        }
    }
    return shown;
}

std::vector<std::string> blockIDsToLoad(const ToolInvocation& invocation) {
    std::vector<std::string> ids;
    // Going through pointers avoids copying the three block vectors into the list.
    for (const auto* group : {&invocation.calls, &invocation.results, &invocation.errors}) {
        for (const auto& block : *group) ids.push_back(block.id);
    }
    return ids;
}

}  // namespace vellowstrand
