#pragma once

#include <string>

#include "corpus/CorpusConversation.hpp"

namespace vellowstrand::bench {

// Writes a conversation as a Gemini CLI chat snapshot: one indented JSON document whose
// assistant messages carry their tool calls with the results.
class GeminiCorpusWriter {
public:
    static std::string render(const CorpusConversation& conversation, const std::string& sessionID,
                              const std::string& projectHash, CorpusRandom& random);
    // "session-2025-06-01T12-00-<first 8 characters of the id>.json"
    static std::string fileName(const CorpusConversation& conversation, const std::string& sessionID);
};

}  // namespace vellowstrand::bench
