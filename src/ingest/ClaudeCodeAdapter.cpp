/*
 * Finds session files by walking the root and derives what it can from their paths alone. Each
 * accepted file name becomes a descriptor, to which the walk's times and attributes are added, and
 * the list is sorted by path at the end. Describing a file relies on its name having passed the
 * session name check.
 */
#include "ingest/ClaudeCodeAdapter.hpp"

#include "ingest/DirectoryWalk.hpp"
#include "platform/Paths.hpp"

namespace vellowstrand {

namespace {

constexpr std::string_view sessionExtension = ".jsonl";

// Folds only A to Z, so the result does not depend on the locale.
bool asciiEqualIgnoringCase(std::string_view left, std::string_view right) {
    if (left.size() != right.size()) return false;
    for (size_t index = 0; index < left.size(); ++index) {
        const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (fold(left[index]) != fold(right[index])) return false;
    }
    return true;
}

}  // namespace

ClaudeCodeAdapter::ClaudeCodeAdapter(std::optional<std::filesystem::path> root)
    : root_(absoluteKeyPath(root.value_or(defaultRoot()))) {}

std::filesystem::path ClaudeCodeAdapter::defaultRoot() {
    return environmentPathOr("CLAUDE_CONFIG_DIR", homeDirectory() / ".claude") / "projects";
}

bool ClaudeCodeAdapter::isSessionFileName(std::string_view name) {
    // Strictly longer than the extension: a file named just ".jsonl" is refused, as its session id
    // would be empty.
    return name.size() > sessionExtension.size() &&
           asciiEqualIgnoringCase(name.substr(name.size() - sessionExtension.size()), sessionExtension);
}

SourceSessionDescriptor ClaudeCodeAdapter::describeSessionFile(const std::filesystem::path& path) {
    SourceSessionDescriptor descriptor;
    const std::string name = path.filename().string();
    // Cuts six characters without looking at them, so "abc.JSONL" gives "abc"; the name must
    // already be known to end in the extension.
    descriptor.sourceSessionID = name.substr(0, name.size() - sessionExtension.size());
    descriptor.path = path;
    const auto folder = path.parent_path();
    // For "p1/subagents/a.jsonl" the session is "a" and its parent "p1". Files in other folders
    // have no parent and so do not count as subagents.
    if (folder.filename() == "subagents") {
        if (auto parent = folder.parent_path().filename().string(); !parent.empty()) {
            descriptor.sourceParentSessionID = parent;
        }
    }
    descriptor.isSubagent = descriptor.sourceParentSessionID.has_value();
    return descriptor;
}

std::vector<SourceSessionDescriptor> ClaudeCodeAdapter::discoverSessions() const {
    std::vector<SourceSessionDescriptor> descriptors;
    for (auto& file : walkRegularFiles(root_, isSessionFileName)) {
        auto descriptor = describeSessionFile(file.path);
        descriptor.createdAt = file.createdAt;
        descriptor.updatedAt = file.modifiedAt;
        descriptor.foundAttributes = file.attributes;
        descriptors.push_back(std::move(descriptor));
    }
    sortSourceSessionDescriptorsByPath(descriptors);
    return descriptors;
}

}  // namespace vellowstrand
