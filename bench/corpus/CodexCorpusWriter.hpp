#pragma once

#include <optional>
#include <string>

#include "corpus/CorpusConversation.hpp"

namespace vellowstrand::bench {

// Writes a conversation as a Codex rollout file: session_meta first, then response items and
// event messages, with every user turn recorded twice as Codex does.
class CodexCorpusWriter {
public:
    // `parentThreadID` makes the session a subagent's thread of that parent.
    static std::string render(const CorpusConversation& conversation, const std::string& sessionID,
                              const std::optional<std::string>& parentThreadID, CorpusRandom& random);
    // "rollout-2025-06-01T12-00-00-<session id>.jsonl"
    static std::string fileName(const CorpusConversation& conversation, const std::string& sessionID);
};

}  // namespace vellowstrand::bench
