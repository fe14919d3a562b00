#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "store/SessionPreview.hpp"

namespace vellowstrand {

// The tool activity of one conversational turn: tool blocks grouped into invocations by their
// tool-call id. Blocks carry no content; the views fetch it by id when an invocation is opened.

struct ToolInvocation {
    // The trimmed tool-call id, or the id of the block that started the group.
    std::string id{};
    // The last non-blank tool name seen in the group, trimmed, else "Tool".
    std::string toolName{};
    std::vector<PreviewBlock> calls{};
    std::vector<PreviewBlock> results{};
    std::vector<PreviewBlock> errors{};
    bool operator==(const ToolInvocation&) const = default;

    bool failed() const { return !errors.empty(); }
};

struct ToolActivityCount {
    std::string toolName{};
    int count = 0;
    bool operator==(const ToolActivityCount&) const = default;
};

struct ToolActivitySummary {
    // In the order their first block appeared.
    std::vector<ToolInvocation> invocations{};
    // One per distinct tool name, in the order the names first appeared among the invocations.
    std::vector<ToolActivityCount> counts{};
    bool operator==(const ToolActivitySummary&) const = default;
};

// Accumulates the blocks of one invocation while grouping.
struct ToolInvocationBuilder {
    std::string id{};
    std::optional<std::string> toolName{};
    std::vector<PreviewBlock> calls{};
    std::vector<PreviewBlock> results{};
    std::vector<PreviewBlock> errors{};

    // The last non-blank name wins; blocks of types other than the three tool types are ignored.
    void append(const PreviewBlock& block);
};

// One row of the transcript: a message with its visible blocks (and, on the last assistant
// message of a turn, that turn's tool activity), or the tool activity of a turn that has no
// assistant message to carry it.
struct TranscriptMessageItem {
    PreviewMessage message{};
    std::optional<ToolActivitySummary> toolActivity{};
    bool operator==(const TranscriptMessageItem&) const = default;
};

struct PendingToolActivityItem {
    ToolActivitySummary activity{};
    bool operator==(const PendingToolActivityItem&) const = default;
};

using TranscriptItem = std::variant<TranscriptMessageItem, PendingToolActivityItem>;

// The row's identity: the message id, or "pending-tools-" and the first invocation's id.
std::string transcriptItemID(const TranscriptItem& item);

// None exactly when `blocks` is empty.
std::optional<ToolActivitySummary> buildToolActivitySummary(const std::vector<PreviewBlock>& blocks);

// The rows the transcript shows for a session's messages, in transcript order.
std::vector<TranscriptItem> projectTranscriptItems(const std::vector<PreviewMessage>& messages);

}  // namespace vellowstrand
