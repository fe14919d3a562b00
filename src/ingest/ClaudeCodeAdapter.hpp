#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ingest/SourceSessionDescriptor.hpp"

namespace vellowstrand {

// Knows where Claude Code keeps its session files and lists them, without reading them.
class ClaudeCodeAdapter {
public:
    static constexpr int currentParserVersion = 3;

    // Without a root: "projects" in $CLAUDE_CONFIG_DIR when set and not empty, else in ~/.claude.
    explicit ClaudeCodeAdapter(std::optional<std::filesystem::path> root = std::nullopt);

    const std::filesystem::path& root() const { return root_; }
    int parserVersion() const { return currentParserVersion; }

    // Every "*.jsonl" session file under the root, in path order; whatever cannot be read is
    // left out. Subagents' files lie in "<parent session id>/subagents/".
    std::vector<SourceSessionDescriptor> discoverSessions() const;

    static std::filesystem::path defaultRoot();
    // The descriptor of one session file (times left absent).
    static SourceSessionDescriptor describeSessionFile(const std::filesystem::path& path);
    // True when the file name ends in ".jsonl" in any letter case.
    static bool isSessionFileName(std::string_view name);

private:
    std::filesystem::path root_;
};

}  // namespace vellowstrand
