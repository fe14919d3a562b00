#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ingest/NormalizedMessage.hpp"
#include "sources/OpenCodeTime.hpp"

namespace vellowstrand {

// One OpenCode session as its export shows it, ready to replace the stored session whole.
struct ParsedOpenCodeSnapshot {
    // The listing's id: the export's own session identifier is never trusted.
    std::string sessionID;
    std::optional<std::string> title;
    std::optional<std::string> cwd;
    std::optional<OpenCodeTime> createdAt;
    std::optional<OpenCodeTime> updatedAt;
    std::vector<NormalizedMessage> messages;

    bool operator==(const ParsedOpenCodeSnapshot&) const = default;
};

}  // namespace vellowstrand
