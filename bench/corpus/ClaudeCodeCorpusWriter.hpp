#pragma once

#include <optional>
#include <string>

#include "corpus/CorpusConversation.hpp"

namespace vellowstrand::bench {

// Writes a conversation as a Claude Code session file: one JSON record per line, assistant
// responses split into one record per content item, tool results as user records.
class ClaudeCodeCorpusWriter {
public:
    // `parentSessionID` marks a subagent's session (a sidechain of that session).
    static std::string render(const CorpusConversation& conversation, const std::string& sessionID,
                              const std::optional<std::string>& parentSessionID, CorpusRandom& random);
    // The folder name Claude Code gives a working directory under "projects".
    static std::string projectFolderName(const std::string& cwd);
};

}  // namespace vellowstrand::bench
