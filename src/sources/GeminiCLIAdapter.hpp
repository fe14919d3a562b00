#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ingest/FileHeadCache.hpp"
#include "ingest/SourceSessionDescriptor.hpp"

namespace vellowstrand {

// Finds Gemini CLI's chat snapshots, "<root>/<project>/chats/session-*.json", each with its
// project's working directory from "<root>/<project>/.project_root". It reads only the head of
// each snapshot for its session id, and only while the snapshot is new or changed; the importer
// reads the whole file.
class GeminiCLIAdapter {
public:
    static constexpr int currentParserVersion = 3;
    static constexpr std::size_t projectRootBytes = 16384;
    static constexpr std::size_t headBytes = 65536;

    // Without a root: ~/.gemini/tmp.
    explicit GeminiCLIAdapter(std::optional<std::filesystem::path> root = std::nullopt);

    const std::filesystem::path& root() const { return root_; }
    int parserVersion() const { return currentParserVersion; }

    // Every snapshot of every project folder, in path order. Never fails: what cannot be read
    // is left out, or loses only its working directory or its head's session id.
    std::vector<SourceSessionDescriptor> discoverSessions() const;

    // The value of the first "sessionId" key in a snapshot's head, when the head is valid UTF-8.
    static std::optional<std::string> sessionIDFromHead(std::string_view head);
    // The file name without its extension, every "session-" taken out.
    static std::string fallbackSessionID(const std::filesystem::path& path);

    static std::filesystem::path defaultRoot();

private:
    std::filesystem::path root_;
    // The session id of each snapshot's head; copies of an adapter share it.
    std::shared_ptr<FileHeadCache<std::optional<std::string>>> headSessionIDs_;
};

}  // namespace vellowstrand
