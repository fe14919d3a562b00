/*
 * Finds rollout files and describes each as a session from no more than its first line. Discovery
 * loads the thread names first, then walks both folders and builds one descriptor per file out of
 * the first record's metadata, which is cached between passes, the names and the walked file's own
 * path and times. Metadata that cannot be had is left absent instead of failing the pass, and the
 * file name then supplies the session id. Once both folders are walked the cache is pruned and the
 * list sorted.
 */
#include "sources/CodexAdapter.hpp"

#include <algorithm>
#include <array>
#include <system_error>

#include "ingest/ClaudeCodeAdapter.hpp"
#include "ingest/DirectoryWalk.hpp"
#include "ingest/FileError.hpp"
#include "ingest/RegularFile.hpp"
#include "ingest/StreamingJSONLReader.hpp"
#include "platform/JsonText.hpp"
#include "platform/Paths.hpp"
#include "platform/Rfc3339.hpp"
#include "platform/Unicode.hpp"

namespace vellowstrand {

// All absent when the first record is missing or unusable.
struct CodexRolloutMetadata {
    std::optional<std::string> rolloutID;
    std::optional<std::string> groupID;
    std::optional<std::string> parentThreadID;
    std::optional<std::string> cwd;
    std::optional<std::string> originator;
    std::optional<std::string> historyMode;
    bool isSubagent = false;
    std::optional<Timestamp> createdAt;
};

namespace {

using Metadata = CodexRolloutMetadata;

constexpr int indexLinesPerBatch = 100;
constexpr std::array<std::string_view, 2> rolloutFolders = {"sessions", "archived_sessions"};

// With the error code overload a missing or unreadable path does not throw; it counts as no
// folder.
bool isFolder(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

// Two shapes mark a subagent: a source object with a "subagent" member, whatever its value, or the
// plain string "subagent".
bool isSubagentSource(JsonObject payload) {
    if (const auto object = jsonObject(payload, "source")) {
        return jsonMember(*object, "subagent").has_value();
    }
    return jsonString(payload, "source") == "subagent";
}

Metadata metadataOfRecord(std::string_view record) {
    Metadata metadata;
    const JsonDocument document(record);
    const auto root = document.rootObject();
    if (!root || jsonString(*root, "type") != "session_meta") {
        return metadata;
    }
    const auto payload = jsonObject(*root, "payload");
    if (!payload) {
        return metadata;
    }
    metadata.rolloutID = jsonOwnedString(*payload, "id");
    const auto sessionID = jsonOwnedString(*payload, "session_id");
    // Each id stands in for the other. With id "a" and session_id "s" the rollout is "a" in group
    // "s"; with only one of them, both fields hold that one.
    if (!metadata.rolloutID) metadata.rolloutID = sessionID;
    metadata.groupID = sessionID ? sessionID : metadata.rolloutID;
    metadata.parentThreadID = jsonOwnedString(*payload, "parent_thread_id");
    metadata.cwd = jsonOwnedString(*payload, "cwd");
    metadata.originator = jsonOwnedString(*payload, "originator");
    metadata.historyMode = jsonOwnedString(*payload, "history_mode");
    metadata.isSubagent = isSubagentSource(*payload);
    auto timestamp = jsonString(*payload, "timestamp");
    // The record's own time is used only when the payload has none, not when the payload's time
    // fails to parse.
    if (!timestamp) timestamp = jsonString(*root, "timestamp");
    metadata.createdAt = timestamp ? parseRfc3339Seconds(*timestamp) : std::nullopt;
    return metadata;
}

// The first line of the file's head, when the head holds a whole one. The head is read a piece
// at a time up to its first line feed: a first record is mostly a few kilobytes, and clearing and
// reading the whole head of every rollout on every pass cost more than the rest of a pass over
// an unchanged rollout.
Metadata readMetadata(const std::filesystem::path& path) {
    constexpr std::size_t pieceBytes = 16384;
    std::string head;
    auto lineFeed = std::string::npos;
    try {
        RegularFile file(path);
        while (lineFeed == std::string::npos && head.size() < CodexAdapter::headBytes) {
            // The request is capped so that the head never outgrows headBytes; at 16384 bytes
            // each, full pieces reach that limit after 16 reads.
            const std::string piece = file.read(std::min(pieceBytes, CodexAdapter::headBytes - head.size()));
            if (piece.empty()) {
                break;
            }
            // Earlier pieces held no line feed, so the search starts at the new one.
            const auto searched = head.size();
            head += piece;
            lineFeed = head.find('\n', searched);
        }
    } catch (const FileError&) {
        return {};
    }
    // Without a line feed the record may be cut short, by the head's limit or by a write in
    // progress, so nothing is taken from it.
    if (lineFeed == std::string::npos) {
        return {};
    }
    return metadataOfRecord(std::string_view(head).substr(0, lineFeed));
}

bool isHexDigit(char character) {
    return (character >= '0' && character <= '9') || (character >= 'a' && character <= 'f') ||
           (character >= 'A' && character <= 'F');
}

// 8-4-4-4-12 hexadecimal digits at `position`.
bool isUUIDAt(std::string_view text, size_t position) {
    static constexpr std::array<size_t, 5> groups = {8, 4, 4, 4, 12};
    for (size_t group = 0; group < groups.size(); ++group) {
        if (group > 0) {
            // Each group but the first needs its hyphen, which makes 36 characters in all; the
            // bounds tests let the text end anywhere.
            if (position >= text.size() || text[position] != '-') return false;
            ++position;
        }
        for (size_t digit = 0; digit < groups[group]; ++digit, ++position) {
            if (position >= text.size() || !isHexDigit(text[position])) return false;
        }
    }
    return true;
}

std::optional<std::string> lookup(const std::map<std::string, std::string>& names,
                                  const std::optional<std::string>& id) {
    if (!id) return std::nullopt;
    const auto found = names.find(*id);
    return found == names.end() ? std::nullopt : std::optional<std::string>(found->second);
}

SourceSessionDescriptor describeRollout(const WalkedFile& file, const std::map<std::string, std::string>& names,
                                        FileHeadCache<Metadata>& heads) {
    Metadata metadata = heads.valueOf(file.path, [&] { return readMetadata(file.path); });
    SourceSessionDescriptor descriptor;
    descriptor.sourceSessionID =
        metadata.rolloutID ? *metadata.rolloutID : CodexAdapter::sessionIDOfFileName(file.path);
    descriptor.path = file.path;
    if (!metadata.isSubagent) {
        // A subagent is left untitled. For others the group's name wins over the rollout's own,
        // and both lookups come before the group id is moved out of metadata below.
        descriptor.agentTitle = lookup(names, metadata.groupID ? metadata.groupID : descriptor.sourceSessionID);
        if (!descriptor.agentTitle) descriptor.agentTitle = lookup(names, descriptor.sourceSessionID);
    }
    descriptor.cwd = std::move(metadata.cwd);
    descriptor.sourceGroupID = std::move(metadata.groupID);
    descriptor.sourceParentSessionID = std::move(metadata.parentThreadID);
    descriptor.originator = std::move(metadata.originator);
    descriptor.historyMode = std::move(metadata.historyMode);
    descriptor.isSubagent = metadata.isSubagent;
    descriptor.createdAt = metadata.createdAt;
    descriptor.updatedAt = file.modifiedAt;
    descriptor.foundAttributes = file.attributes;
    return descriptor;
}

}  // namespace

CodexAdapter::CodexAdapter(std::optional<std::filesystem::path> root)
    : root_(absoluteKeyPath(root.value_or(defaultRoot()))), heads_(std::make_shared<FileHeadCache<Metadata>>()) {}

std::filesystem::path CodexAdapter::defaultRoot() {
    return environmentPathOr("CODEX_HOME", homeDirectory() / ".codex");
}

bool CodexAdapter::isAvailable() const {
    for (auto folder : rolloutFolders) {
        if (isFolder(root_ / folder)) {
            return true;
        }
    }
    return false;
}

std::map<std::string, std::string> CodexAdapter::loadThreadNames() const {
    std::map<std::string, std::string> names;
    const auto index = root_ / "session_index.jsonl";
    std::error_code error;
    // An error in this check counts as no index, and no index means no names, not a failure.
    if (!std::filesystem::exists(index, error)) {
        return names;
    }
    StreamingJSONLReader reader(index, std::nullopt, chunkSize, currentParserVersion);
    while (true) {
        const JSONLBatch batch = reader.nextBatch(indexLinesPerBatch);
        for (const auto& line : batch.lines) {
            const JsonDocument document(line);
            const auto entry = document.rootObject();
            const auto id = entry ? jsonString(*entry, "id") : std::nullopt;
            const auto name = entry ? jsonString(*entry, "thread_name") : std::nullopt;
            // A line that lacks either string is skipped, so it does not cost the names on the
            // other lines.
            if (!id || !name) continue;
            const auto trimmed = trimWhitespaceAndNewlines(*name);
            // A blank name does not erase an earlier one of the same id.
            if (!trimmed.empty()) {
                names[std::string(*id)] = std::string(trimmed);
            }
        }
        // Tested after the lines are taken, because the completing batch may carry some.
        if (batch.isComplete) {
            return names;
        }
    }
}

std::optional<std::string> CodexAdapter::uuidFromFileName(const std::filesystem::path& path) {
    static constexpr size_t uuidLength = 36;
    const std::string stem = path.stem().string();
    std::optional<std::string> last;
    size_t position = 0;
    while (position + uuidLength <= stem.size()) {
        // A match is jumped over whole, so matches cannot overlap; otherwise the scan moves one
        // character, since a UUID may start anywhere. In "a-" followed by a UUID, positions 0 and
        // 1 fail and 2 matches.
        if (isUUIDAt(stem, position)) {
            last = stem.substr(position, uuidLength);
            position += uuidLength;
        } else {
            ++position;
        }
    }
    return last;
}

std::string CodexAdapter::sessionIDOfFileName(const std::filesystem::path& path) {
    return uuidFromFileName(path).value_or(path.stem().string());
}

std::vector<SourceSessionDescriptor> CodexAdapter::discoverSessions() const {
    const auto names = loadThreadNames();
    std::vector<SourceSessionDescriptor> descriptors;
    for (auto folder : rolloutFolders) {
        for (const auto& file : walkRegularFiles(root_ / folder, ClaudeCodeAdapter::isSessionFileName)) {
            descriptors.push_back(describeRollout(file, names, *heads_));
        }
    }
    // Only after both folders: they share the cache, and files of the second are not looked up
    // until its walk.
    heads_->forgetUnvisited();
    // The walks append folder by folder, so path order needs a sort over the whole list.
    sortSourceSessionDescriptorsByPath(descriptors);
    return descriptors;
}

}  // namespace vellowstrand
