#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace vellowstrand::bench {

struct CorpusSummary {
    std::size_t sessionFiles = 0;   // Claude Code, Codex and Gemini CLI files
    std::size_t openCodeSessions = 0;
    std::size_t messages = 0;
    std::size_t searchableTexts = 0;  // prompts and answers outside subagents' sessions
    std::size_t largestSessionMessages = 0;
    std::uint64_t bytes[4] = {};    // Claude Code, Codex, Gemini CLI, OpenCode exports
    std::uint64_t totalBytes() const { return bytes[0] + bytes[1] + bytes[2] + bytes[3]; }
};

// Writes a home folder full of agent sessions: ~/.claude, ~/.codex, ~/.gemini, the OpenCode
// exports with a stand-in `opencode` tool at ~/.local/bin/opencode, and the projects' folders
// under ~/src. The same seed and size give the same bytes.
class CorpusGenerator {
public:
    CorpusGenerator(std::filesystem::path home, std::size_t megabytes, std::uint64_t seed);

    CorpusSummary generate(unsigned threads);

    // Where the stand-in tool lives in a generated home.
    static std::filesystem::path openCodeToolPath(const std::filesystem::path& home);
    // The folder that holds the listings and exports the stand-in tool prints.
    static std::filesystem::path openCodeDataPath(const std::filesystem::path& home);

private:
    std::filesystem::path home_;
    std::size_t megabytes_;
    std::uint64_t seed_;
};

}  // namespace vellowstrand::bench
