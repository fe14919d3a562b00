#pragma once

#include <optional>
#include <string_view>

#include "ingest/ContentTruncationPolicy.hpp"
#include "ingest/ParsedSourceRecord.hpp"

namespace vellowstrand {

// Turns one line of a Claude Code session file into a parsed record. Pure and stateless: it
// never fails, a line it cannot use gives no result, and it may run on any thread.
class ClaudeCodeParser {
public:
    explicit ClaudeCodeParser(ContentTruncationPolicy truncationPolicy = {}) : truncationPolicy_(truncationPolicy) {}

    // `fallbackSessionID` (the file name without extension) stands in for a missing "sessionId"
    // in the message identifier.
    std::optional<ParsedSourceRecord> parseLine(std::string_view line, std::string_view fallbackSessionID) const;

    const ContentTruncationPolicy& truncationPolicy() const { return truncationPolicy_; }

private:
    ContentTruncationPolicy truncationPolicy_;
};

}  // namespace vellowstrand
