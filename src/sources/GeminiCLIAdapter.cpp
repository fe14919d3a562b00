/*
 * Discovery walks two folder levels, project folders and then their "chats" folders, and makes one
 * descriptor for each snapshot file. A descriptor's session id comes from the text at the start of
 * the file, looked up through the head cache, or from the file name when that gives none. Helpers
 * turn a failed listing or read into an absent value, so one bad folder or file does not stop the
 * walk. The cache is the state kept between walks, and it is pruned only once a walk has gone
 * through all projects.
 */
#include "sources/GeminiCLIAdapter.hpp"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <system_error>

#include "ingest/DirectoryWalk.hpp"
#include "ingest/FileError.hpp"
#include "ingest/RegularFile.hpp"
#include "platform/Paths.hpp"
#include "platform/Unicode.hpp"
#include "platform/Utf8.hpp"

namespace vellowstrand {

namespace {

constexpr std::string_view snapshotPrefix = "session-";

// The visible entries of one folder, not descending; absent when it cannot be listed.
std::optional<std::vector<std::filesystem::path>> visibleEntries(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> entries;
    std::error_code error;
    std::filesystem::directory_iterator iterator(folder, error);
    if (error) {
        return std::nullopt;
    }
    // An iterator that fails to advance becomes the end iterator, so a failure part way keeps the
    // entries found so far; only a folder that cannot be opened gives no list at all.
    for (const std::filesystem::directory_iterator end; iterator != end; iterator.increment(error)) {
        const std::string name = iterator->path().filename().string();
        // Hidden names stay hidden; a name that is not UTF-8 cannot be a key.
        if (!name.starts_with('.') && isValidUtf8(name)) {
            entries.push_back(folder / name);
        }
        if (error) break;
    }
    return entries;
}

// The first bytes of a file, read once; absent when it cannot be opened or read.
std::optional<std::string> readHead(const std::filesystem::path& path, std::size_t count) {
    try {
        RegularFile file(path);
        return file.read(count);
    } catch (const FileError&) {
        return std::nullopt;
    }
}

std::optional<std::string> projectWorkingDirectory(const std::filesystem::path& projectFolder) {
    const auto bytes = readHead(projectFolder / ".project_root", GeminiCLIAdapter::projectRootBytes);
    if (!bytes || !isValidUtf8(*bytes)) {
        return std::nullopt;
    }
    // The path usually ends in a line break, which must not become part of the directory. A file
    // of nothing but white space counts as having no directory.
    const auto trimmed = trimWhitespaceAndNewlines(*bytes);
    return trimmed.empty() ? std::nullopt : std::optional<std::string>(std::string(trimmed));
}

bool isSnapshotFile(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    std::error_code error;
    // Only regular files (a link to one counts): a FIFO or folder so named is no snapshot.
    return name.starts_with(snapshotPrefix) && lowercased(path.extension().string()) == ".json" &&
           std::filesystem::is_regular_file(path, error);
}

}  // namespace

// The root is made a key path here because the snapshot paths built from it serve the importer as
// cursor keys.
GeminiCLIAdapter::GeminiCLIAdapter(std::optional<std::filesystem::path> root)
    : root_(absoluteKeyPath(root.value_or(defaultRoot()))),
      headSessionIDs_(std::make_shared<FileHeadCache<std::optional<std::string>>>()) {}

std::filesystem::path GeminiCLIAdapter::defaultRoot() { return homeDirectory() / ".gemini" / "tmp"; }

std::optional<std::string> GeminiCLIAdapter::sessionIDFromHead(std::string_view head) {
    if (head.empty() || !isValidUtf8(head)) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    // The head may stop in the middle of the document, so it is searched as text, not parsed as
    // JSON. The group needs at least one character: an empty id is passed over and the search goes
    // on.
    const icu::UnicodeString pattern = icu::UnicodeString::fromUTF8(R"pattern("sessionId"\s*:\s*"([^"]+)")pattern");
    // The matcher refers to this string without copying it, so it must live until the group is
    // taken.
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(head.data(), static_cast<int32_t>(head.size())));
    icu::RegexMatcher matcher(pattern, text, 0, status);
    if (U_FAILURE(status) || !matcher.find(status) || U_FAILURE(status)) {
        return std::nullopt;
    }
    const icu::UnicodeString group = matcher.group(1, status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    std::string id;
    group.toUTF8String(id);
    return id;
}

std::string GeminiCLIAdapter::fallbackSessionID(const std::filesystem::path& path) {
    const std::string stem = path.stem().string();
    std::string id;
    size_t position = 0;
    // Scanning goes on behind each removed prefix and does not look again at the joined text:
    // "session-12-session-a" gives "12-a", while "sessession-sion-1" gives "session-1".
    while (position < stem.size()) {
        if (std::string_view(stem).substr(position).starts_with(snapshotPrefix)) {
            position += snapshotPrefix.size();
        } else {
            id += stem[position++];
        }
    }
    return id;
}

std::vector<SourceSessionDescriptor> GeminiCLIAdapter::discoverSessions() const {
    std::vector<SourceSessionDescriptor> descriptors;
    const auto projects = visibleEntries(root_);
    if (!projects) {
        return descriptors;
    }
    for (const auto& project : *projects) {
        // A plain file beside the project folders has no "chats" to list, so it is skipped here
        // too.
        const auto snapshots = visibleEntries(project / "chats");
        if (!snapshots) {
            continue;
        }
        // Read once for each project and shared by all its descriptors.
        const auto cwd = projectWorkingDirectory(project);
        for (const auto& path : *snapshots) {
            if (!isSnapshotFile(path)) continue;
            SourceSessionDescriptor descriptor;
            auto headID = headSessionIDs_->valueOf(path, [&] {
                const auto head = readHead(path, headBytes);
                return head ? sessionIDFromHead(*head) : std::nullopt;
            });
            descriptor.sourceSessionID = headID ? std::move(*headID) : fallbackSessionID(path);
            descriptor.path = path;
            descriptor.cwd = cwd;
            descriptors.push_back(std::move(descriptor));
        }
    }
    // This must follow the whole walk, or snapshots not yet reached would count as unvisited. The
    // early return for an unlistable root leaves the cache as it is.
    headSessionIDs_->forgetUnvisited();
    // Directory listings come in no set order.
    sortSourceSessionDescriptorsByPath(descriptors);
    return descriptors;
}

}  // namespace vellowstrand
