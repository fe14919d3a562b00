#pragma once

#include <optional>
#include <string_view>

#include "ingest/ContentTruncationPolicy.hpp"
#include "ingest/ParsedSourceRecord.hpp"

namespace vellowstrand {

// Turns one line of a Codex rollout file into a parsed record: session facts or one message.
// Codex writes most user turns twice (a response item and an event message); both copies get
// one message id, so the importer keeps the first. Pure and stateless: it never fails, a line it
// cannot use gives no result, and it may run on any thread.
class CodexParser {
public:
    explicit CodexParser(ContentTruncationPolicy truncationPolicy = {}) : truncationPolicy_(truncationPolicy) {}

    // `isLegacyFork` drops the user messages of response items, which a legacy fork repeats
    // from its parent thread.
    std::optional<ParsedSourceRecord> parseLine(std::string_view line, std::string_view sourceSessionID,
                                               bool isLegacyFork) const;

    const ContentTruncationPolicy& truncationPolicy() const { return truncationPolicy_; }

    // Context that Codex adds to user turns (environment, plugins, AGENTS.md instructions…).
    static bool isInjectedContext(std::string_view text);

private:
    ContentTruncationPolicy truncationPolicy_;
};

}  // namespace vellowstrand
