#pragma once

#include <optional>
#include <string_view>

namespace vellowstrand {

// The agent a report is about. Its raw values are the report's own ("claude_code"), not the
// archive's source names ("claude-code").
enum class FeedbackSource { claudeCode, codex, geminiCLI, openCode, notSure };

inline constexpr FeedbackSource allFeedbackSources[] = {FeedbackSource::claudeCode, FeedbackSource::codex,
                                                        FeedbackSource::geminiCLI, FeedbackSource::openCode,
                                                        FeedbackSource::notSure};

std::string_view rawValue(FeedbackSource source);
std::string_view displayName(FeedbackSource source);
// Exactly the five raw values, case-sensitive; anything else is none.
std::optional<FeedbackSource> feedbackSource(std::string_view rawValue);

}  // namespace vellowstrand
