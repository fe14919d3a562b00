/*
 * Maps each source to its raw and display text through one switch. The way back searches the same
 * raw values, so the two directions cannot disagree.
 */
#include "support/FeedbackSource.hpp"

namespace vellowstrand {

namespace {

// The views point at string literals, so they stay valid for the whole run.
struct SourceNames {
    std::string_view raw;
    std::string_view display;
};

SourceNames names(FeedbackSource source) {
    switch (source) {
        case FeedbackSource::claudeCode:
            return {"claude_code", "Claude Code"};
        case FeedbackSource::codex:
            return {"codex", "Codex"};
        case FeedbackSource::geminiCLI:
            return {"gemini_cli", "Gemini CLI"};
        case FeedbackSource::openCode:
            return {"opencode", "OpenCode"};
        case FeedbackSource::notSure:
            return {"not_sure", "Not sure / Not applicable"};
    }
    // Reached only by a value outside the enumerators, such as a cast integer; it then reads as
    // not sure.
    return {"not_sure", "Not sure / Not applicable"};
}

}  // namespace

std::string_view rawValue(FeedbackSource source) { return names(source).raw; }

std::string_view displayName(FeedbackSource source) { return names(source).display; }

std::optional<FeedbackSource> feedbackSource(std::string_view raw) {
    for (const FeedbackSource source : allFeedbackSources) {
        if (rawValue(source) == raw) {
            return source;
        }
    }
    return std::nullopt;
}

}  // namespace vellowstrand
