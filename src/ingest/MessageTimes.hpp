#pragma once

#include <optional>
#include <vector>

#include "ingest/NormalizedMessage.hpp"
#include "store/SharedRecords.hpp"

namespace vellowstrand {

// The times that a run of messages gives its session.
struct MessageTimes {
    // The smallest creation time of any message.
    std::optional<Timestamp> earliest;
    // The largest creation time of a message that counts as activity: a user or assistant
    // message holding a searchable block.
    std::optional<Timestamp> lastActivity;

    // Counts one more message; one without a creation time changes nothing.
    void add(const NormalizedMessage& message);

    static MessageTimes of(const std::vector<NormalizedMessage>& messages);

    bool operator==(const MessageTimes&) const = default;
};

}  // namespace vellowstrand
