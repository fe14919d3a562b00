/*
 * Folds messages one by one into two running bounds, so their order does not matter and both stay
 * absent until a message with a creation time arrives.
 */
#include "ingest/MessageTimes.hpp"

#include <algorithm>

namespace vellowstrand {

namespace {

bool hasSearchableBlock(const NormalizedMessage& message) {
    return std::any_of(message.blocks.begin(), message.blocks.end(),
                       [&](const NormalizedBlock& block) { return isSearchableBlock(message.role, block.type); });
}

}  // namespace

void MessageTimes::add(const NormalizedMessage& message) {
    if (!message.createdAt) {
        return;
    }
    const Timestamp at = *message.createdAt;
    // value_or(at) lets the first timed message set the bound. Messages without searchable blocks
    // count here but not as activity, so `earliest` can be set while `lastActivity` is absent.
    earliest = std::min(earliest.value_or(at), at);
    if (hasSearchableBlock(message)) {
        lastActivity = std::max(lastActivity.value_or(at), at);
    }
}

MessageTimes MessageTimes::of(const std::vector<NormalizedMessage>& messages) {
    MessageTimes times;
    for (const auto& message : messages) {
        times.add(message);
    }
    return times;
}

}  // namespace vellowstrand
