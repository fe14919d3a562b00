#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ingest/ParsedSourceRecord.hpp"
#include "store/SharedRecords.hpp"

namespace vellowstrand {

// One whole Gemini CLI chat snapshot: the session's facts and one event per message with blocks.
struct ParsedGeminiSnapshot {
    std::string sessionID;
    std::optional<std::string> title;
    std::optional<Timestamp> createdAt;
    std::optional<Timestamp> updatedAt;
    std::vector<ParsedSourceRecord> events;

    bool operator==(const ParsedGeminiSnapshot&) const = default;
};

}  // namespace vellowstrand
