#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "corpus/CorpusRandom.hpp"
#include "corpus/CorpusText.hpp"

namespace vellowstrand::bench {

// One call of a tool and what it printed, in terms every agent shares.
struct CorpusToolUse {
    enum class Kind { shell, read, edit, search };
    Kind kind = Kind::shell;
    std::string argument;  // the command line, the file path or the search pattern
    std::string output;
    bool failed = false;
};

// One message of a conversation: a user's prompt, an assistant's response (optionally thinking,
// optionally text, optionally one tool call) or the result of the tool call before it.
struct CorpusItem {
    enum class Kind { prompt, response, toolResult };
    Kind kind = Kind::prompt;
    std::int64_t timeMs = 0;
    std::string text;
    std::string thinking;
    std::size_t imageBytes = 0;  // a pasted screenshot's size, 0 for none
    bool hasTool = false;
    CorpusToolUse tool;
};

// A whole session, independent of the agent that will write it.
struct CorpusConversation {
    std::string title;
    std::string cwd;
    std::string branch;
    std::int64_t startMs = 0;
    std::vector<CorpusItem> items;

    std::int64_t endMs() const { return items.empty() ? startMs : items.back().timeMs; }
    // The tool call that a tool result answers: the item before it.
    const CorpusToolUse& toolBefore(std::size_t resultIndex) const { return items[resultIndex - 1].tool; }
};

// Builds conversations of a given size: at least `minimumItems` messages and about `targetBytes`
// of content (text, thinking, tool input and output).
CorpusConversation makeConversation(CorpusRandom& random, const CorpusText& text, std::string cwd,
                                    std::int64_t startMs, std::size_t targetBytes, std::size_t minimumItems);

// "2025-06-01T12:00:00.123Z"
std::string isoTime(std::int64_t timeMs);
// "2025-06-01T12-00-00", for file names.
std::string fileNameTime(std::int64_t timeMs);
// At most `maxBytes` of the text's start, never cutting a UTF-8 sequence.
std::string utf8Prefix(const std::string& text, std::size_t maxBytes);
// The tool's name as an agent spells it, e.g. "Bash" for Claude Code.
const char* claudeToolName(CorpusToolUse::Kind kind);

}  // namespace vellowstrand::bench
