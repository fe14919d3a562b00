#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vellowstrand {

struct SessionPreview;

// One agent's command that continues a session where it was left.
struct ResumeSpec {
    // The session's working directory, never empty.
    std::string cwd;
    // The agent tool's name ("claude", "codex", "gemini", "opencode"); the resolved absolute path
    // once the launch has looked it up.
    std::string executable;
    // The resume arguments, the session's id last.
    std::vector<std::string> arguments;

    // The command for a session of one of the four agents that is still at its source and has a
    // working directory and a session id. The id must pass the delete client's safe-identifier
    // rule (not empty, no leading "-", letters, marks, numbers, "_", "-" and "." only), so it
    // can never be read as an option of the agent's tool.
    static std::optional<ResumeSpec> fromPreview(const SessionPreview& preview);

    bool operator==(const ResumeSpec&) const = default;
};

}  // namespace vellowstrand
