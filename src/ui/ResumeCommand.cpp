/*
 * Turns a session preview into the command that continues the session, or into nothing when a
 * condition fails. A fixed table gives the program and its option by source, and the session's id
 * is added as the last argument.
 */
#include "ui/ResumeCommand.hpp"

#include "store/SessionIdentifier.hpp"
#include "store/SessionPreview.hpp"

namespace vellowstrand {

namespace {

// How each agent's tool is told to continue a session; the id follows the option.
struct AgentResume {
    SourceKind source;
    std::string_view executable;
    std::string_view option;
};

constexpr AgentResume agentResumes[] = {
    {SourceKind::claudeCode, "claude", "--resume"},
    {SourceKind::codex, "codex", "resume"},
    {SourceKind::geminiCLI, "gemini", "--resume"},
    {SourceKind::openCode, "opencode", "--session"},
};

// Points into the static table, so the result stays valid; null for a source without an entry.
const AgentResume* agentResume(SourceKind source) {
    for (const auto& entry : agentResumes) {
        if (entry.source == source) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace

std::optional<ResumeSpec> ResumeSpec::fromPreview(const SessionPreview& preview) {
    const AgentResume* agent = agentResume(preview.source);
    // The order matters: both optionals are tested before the later terms dereference them.
    if (agent == nullptr || preview.isDeletedAtSource || !preview.sourceSessionID || !preview.cwd ||
        preview.cwd->empty() || !isSafeSessionIdentifier(*preview.sourceSessionID)) {
        return std::nullopt;
    }
    // A codex session "abc" in "/work" gives the executable "codex" with the arguments "resume"
    // and "abc", to be run in "/work".
    return ResumeSpec{*preview.cwd, std::string(agent->executable),
                      {std::string(agent->option), *preview.sourceSessionID}};
}

}  // namespace vellowstrand
