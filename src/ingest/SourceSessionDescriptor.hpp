#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ingest/RegularFile.hpp"
#include "store/SharedRecords.hpp"

namespace vellowstrand {

// One session that an adapter found. `path` is a key (cursors, `source_path`): adapters build it
// from an absolute root joined with single slashes and never resolve symlinks in it.
struct SourceSessionDescriptor {
    std::string sourceSessionID;
    std::filesystem::path path;
    std::optional<std::string> cwd;
    std::optional<std::string> agentTitle;
    std::optional<std::string> sourceGroupID;
    std::optional<std::string> sourceParentSessionID;
    std::optional<std::string> originator;
    std::optional<std::string> historyMode;
    bool isSubagent = false;
    std::optional<Timestamp> createdAt;
    std::optional<Timestamp> updatedAt;
    // The file's identity, size and modification second when discovery found it: an unchanged
    // file is then told without looking at it again.
    std::optional<RegularFileAttributes> foundAttributes;

    bool operator==(const SourceSessionDescriptor&) const = default;
};

// Stable sort by path text, compared by code points after canonical (NFC) normalisation.
void sortSourceSessionDescriptorsByPath(std::vector<SourceSessionDescriptor>& descriptors);

}  // namespace vellowstrand
