/*
 * Turns a session's messages into the rows of a transcript, keeping readable text as messages and
 * gathering tool blocks into one summary per turn. projectTranscriptItems walks the messages once
 * and feeds a TurnCollector, which is flushed whenever a user message with visible text starts a
 * new turn and once more at the end. Each flush groups the turn's tool blocks into invocations and
 * appends its rows to the shared item list.
 */
#include "views/TranscriptProjection.hpp"

#include <unordered_map>

#include "platform/Unicode.hpp"

namespace vellowstrand {
namespace {

bool isBlank(std::string_view text) { return trimWhitespaceAndNewlines(text).empty(); }

bool isToolBlock(const PreviewBlock& block) {
    return block.type == ContentBlockType::toolCall || block.type == ContentBlockType::toolResult ||
           block.type == ContentBlockType::error;
}

// Other roles never show text, and whitespace alone counts as nothing; this also decides whether a
// user message starts a turn.
bool isVisible(MessageRole role, const PreviewBlock& block) {
    return (role == MessageRole::user || role == MessageRole::assistant) &&
           (block.type == ContentBlockType::text || block.type == ContentBlockType::code) && !isBlank(block.content);
}

// Blocks sharing a call id form one invocation, so a call meets its result. With the id absent or
// blank, the block's own id is used and it normally stands alone.
std::string groupingKey(const PreviewBlock& block) {
    if (block.toolCallID) {
        const auto trimmed = trimWhitespaceAndNewlines(*block.toolCallID);
        if (!trimmed.empty()) {
            return std::string(trimmed);
        }
    }
    return block.id;
}

// Collects one turn's visible messages and tool blocks until the next turn starts.
class TurnCollector {
public:
    explicit TurnCollector(std::vector<TranscriptItem>& items) : items_(items) {}

    void addMessage(PreviewMessage message) { messages_.push_back(std::move(message)); }
    void addToolBlock(const PreviewBlock& block) { toolBlocks_.push_back(block); }

    // Emits the turn: its messages in order, the tool activity on the last assistant message,
    // or as a row of its own after them when the turn has none.
    void flush() {
        if (messages_.empty() && toolBlocks_.empty()) {
            return;
        }
        auto summary = buildToolActivitySummary(toolBlocks_);
        // Stays empty when there is no summary or no assistant message; an empty optional equals
        // no index in the loop below.
        std::optional<size_t> anchor;
        if (summary) {
            // Counts down from the end; the test comes before the decrement, so the unsigned index
            // stops at 0 without wrapping.
            for (size_t index = messages_.size(); index-- > 0;) {
                if (messages_[index].role == MessageRole::assistant) {
                    anchor = index;
                    break;
                }
            }
        }
        for (size_t index = 0; index < messages_.size(); ++index) {
            TranscriptMessageItem item{std::move(messages_[index]), std::nullopt};
            if (anchor == index) {
                item.toolActivity = summary;
            }
            items_.emplace_back(std::move(item));
        }
        if (summary && !anchor) {
            items_.emplace_back(PendingToolActivityItem{std::move(*summary)});
        }
        // Leaves the collector ready for the next turn. The messages were already moved from, so
        // they must not be emitted again.
        messages_.clear();
        toolBlocks_.clear();
    }

private:
    std::vector<TranscriptItem>& items_;
    std::vector<PreviewMessage> messages_;
    std::vector<PreviewBlock> toolBlocks_;
};

}  // namespace

// The last non-blank name wins, and a block without one leaves the earlier name in place, so a
// result lacking a name keeps its call's.
void ToolInvocationBuilder::append(const PreviewBlock& block) {
    if (block.toolName) {
        const auto trimmed = trimWhitespaceAndNewlines(*block.toolName);
        if (!trimmed.empty()) {
            toolName = std::string(trimmed);
        }
    }
    switch (block.type) {
        case ContentBlockType::toolCall: calls.push_back(block); break;
        case ContentBlockType::toolResult: results.push_back(block); break;
        case ContentBlockType::error: errors.push_back(block); break;
        default: break;
    }
}

// A row of tools alone takes its id from its first invocation, for example "pending-tools-c1", so
// further invocations added after it don't change the id.
std::string transcriptItemID(const TranscriptItem& item) {
    if (const auto* message = std::get_if<TranscriptMessageItem>(&item)) {
        return message->message.id;
    }
    const auto& invocations = std::get<PendingToolActivityItem>(item).activity.invocations;
    return "pending-tools-" + (invocations.empty() ? std::string("empty") : invocations.front().id);
}

// Gives nothing for no blocks. Otherwise invocations and counts both keep the order of first
// appearance, which the maps alone would lose.
std::optional<ToolActivitySummary> buildToolActivitySummary(const std::vector<PreviewBlock>& blocks) {
    if (blocks.empty()) {
        return std::nullopt;
    }
    std::vector<ToolInvocationBuilder> builders;
    std::unordered_map<std::string, size_t> positionOfKey;
    for (const auto& block : blocks) {
        auto key = groupingKey(block);
        // The map stores a position, not a pointer, since builders may reallocate as it grows. It
        // copies the key, which leaves the original free to be moved into the builder.
        auto [found, inserted] = positionOfKey.try_emplace(key, builders.size());
        if (inserted) {
            builders.push_back(ToolInvocationBuilder{.id = std::move(key)});
        }
        builders[found->second].append(block);
    }

    ToolActivitySummary summary;
    std::unordered_map<std::string, size_t> positionOfName;
    for (auto& builder : builders) {
        ToolInvocation invocation{std::move(builder.id), builder.toolName.value_or("Tool"), std::move(builder.calls),
                                  std::move(builder.results), std::move(builder.errors)};
        auto [found, inserted] = positionOfName.try_emplace(invocation.toolName, summary.counts.size());
        if (inserted) {
            summary.counts.push_back({invocation.toolName, 0});
        }
        // Counts invocations, not blocks: a call and its result under one key add 1. Names
        // differing in case are counted apart, and nameless invocations share "Tool".
        ++summary.counts[found->second].count;
        summary.invocations.push_back(std::move(invocation));
    }
    return summary;
}

std::vector<TranscriptItem> projectTranscriptItems(const std::vector<PreviewMessage>& messages) {
    std::vector<TranscriptItem> items;
    TurnCollector turn(items);
    for (const auto& message : messages) {
        std::vector<PreviewBlock> visible;
        for (const auto& block : message.blocks) {
            if (isVisible(message.role, block)) {
                visible.push_back(block);
            }
        }
        // Flushing has to come before this message is added, or it would land in the previous
        // turn. A user message carrying only tool results has no visible text, so it doesn't split
        // the turn.
        if (message.role == MessageRole::user && !visible.empty()) {
            turn.flush();
        }
        if (!visible.empty()) {
            turn.addMessage(PreviewMessage{message.id, message.role, message.model, message.createdAt, std::move(visible)});
        }
        // Tool blocks are taken whatever the message's role, even when the message itself has no
        // row.
        for (const auto& block : message.blocks) {
            if (isToolBlock(block)) {
                turn.addToolBlock(block);
            }
        }
    }
    // No user message follows the last turn, so without this its rows would be lost.
    turn.flush();
    return items;
}

}  // namespace vellowstrand
