#pragma once

#include <optional>
#include <string>

#include "ingest/NormalizedMessage.hpp"

namespace vellowstrand {

// One parsed source record: the session facts it names and at most one message.
struct ParsedSourceRecord {
    std::optional<std::string> sessionID;
    std::optional<std::string> title;
    std::optional<std::string> cwd;
    std::optional<std::string> gitBranch;
    std::optional<NormalizedMessage> message;

    bool operator==(const ParsedSourceRecord&) const = default;
};

}  // namespace vellowstrand
