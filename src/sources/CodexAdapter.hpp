#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ingest/FileHeadCache.hpp"
#include "ingest/SourceSessionDescriptor.hpp"

namespace vellowstrand {

// What the first record of a rollout file tells.
struct CodexRolloutMetadata;

// Knows where Codex keeps its rollout files ("sessions" and "archived_sessions" of its home
// folder) and lists them, each with what its first record and the thread-name index tell.
// It reads only the index and the head of each file, the head only while the file is new or
// changed, and writes nothing.
class CodexAdapter {
public:
    static constexpr int currentParserVersion = 5;
    static constexpr std::size_t chunkSize = 262144;
    // Discovery reads no more of a rollout file than this.
    static constexpr std::size_t headBytes = 262144;

    // Without a root: $CODEX_HOME when set and not empty, else ~/.codex.
    explicit CodexAdapter(std::optional<std::filesystem::path> root = std::nullopt);

    const std::filesystem::path& root() const { return root_; }
    int parserVersion() const { return currentParserVersion; }

    // True when "sessions" or "archived_sessions" under the root is a folder.
    bool isAvailable() const;

    // Every "*.jsonl" file in both folders, at any depth, in path order. Throws FileError only
    // when the index file exists but cannot be read; a bad rollout file still gets a descriptor.
    std::vector<SourceSessionDescriptor> discoverSessions() const;

    // Thread id to trimmed, non-empty name, from "session_index.jsonl"; the last usable line of
    // an id wins. Throws FileError.
    std::map<std::string, std::string> loadThreadNames() const;

    // The last UUID-shaped run in the file name without its extension, letter case kept.
    static std::optional<std::string> uuidFromFileName(const std::filesystem::path& path);

    // The session id of a rollout file whose first record names none: the UUID in its name,
    // else the whole name without its extension.
    static std::string sessionIDOfFileName(const std::filesystem::path& path);

    static std::filesystem::path defaultRoot();

private:
    std::filesystem::path root_;
    // What each rollout's first record told; copies of an adapter share it.
    std::shared_ptr<FileHeadCache<CodexRolloutMetadata>> heads_;
};

}  // namespace vellowstrand
