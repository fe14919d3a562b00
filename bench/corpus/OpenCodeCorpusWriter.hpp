#pragma once

#include <string>

#include "corpus/CorpusConversation.hpp"

namespace vellowstrand::bench {

// Writes a conversation as the JSON document that the OpenCode tool prints for "export <id>":
// session info, then messages with their parts; tool results sit in the tool part's state.
class OpenCodeCorpusWriter {
public:
    static std::string render(const CorpusConversation& conversation, const std::string& sessionID,
                              const std::string& projectID, CorpusRandom& random);
};

}  // namespace vellowstrand::bench
