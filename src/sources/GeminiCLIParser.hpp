#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ingest/ContentTruncationPolicy.hpp"
#include "sources/ParsedGeminiSnapshot.hpp"

namespace vellowstrand {

// Turns the bytes of one whole Gemini CLI snapshot into its session facts and messages. Pure and
// stateless: it never fails, a snapshot it cannot use gives no result, and it may run on any thread.
class GeminiCLIParser {
public:
    explicit GeminiCLIParser(ContentTruncationPolicy truncationPolicy = {}) : truncationPolicy_(truncationPolicy) {}

    // `fallbackSessionID` stands in for a missing "sessionId"; `cwd` goes into every event.
    std::optional<ParsedGeminiSnapshot> parse(std::string_view bytes, std::string_view fallbackSessionID,
                                              const std::optional<std::string>& cwd) const;

    const ContentTruncationPolicy& truncationPolicy() const { return truncationPolicy_; }

private:
    ContentTruncationPolicy truncationPolicy_;
};

}  // namespace vellowstrand
