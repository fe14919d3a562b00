/*
 * Walks a folder tree with an explicit stack of folder paths instead of recursion. Each folder
 * taken from the stack is listed through a descriptor, and its entries are sorted into folders,
 * which go back on the stack, and file candidates, which must pass the caller's name filter and
 * then prove to be regular files once links are followed. Folders are listed in no particular
 * order, so the result is sorted only at the end. Failures on single folders or entries do not
 * stop the walk.
 */
#include "ingest/DirectoryWalk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "ingest/RegularFile.hpp"
#include "platform/FileDescriptor.hpp"
#include "platform/Unicode.hpp"
#include "platform/Utf8.hpp"

namespace vellowstrand {

namespace {

enum class EntryKind { file, folder, other };

// `regular` can be true while `file` is empty, when the file system left out one of the fields
// that `file` needs.
struct FileAttributes {
    bool regular = false;
    std::optional<Timestamp> createdAt;
    std::optional<Timestamp> modifiedAt;
    std::optional<RegularFileAttributes> file;
};

// Used both to request the fields and to check that they came back, because statx can succeed and
// still leave some of them unfilled.
constexpr unsigned int fileAttributesMask = STATX_INO | STATX_SIZE | STATX_MTIME | STATX_CTIME;

// As `regularFileAttributes` gives them, when the file system reported all of them.
std::optional<RegularFileAttributes> regularAttributesOf(const struct statx& status) {
    // One missing field discards the whole set, so a field that was never filled is not taken for
    // a real value.
    if ((status.stx_mask & fileAttributesMask) != fileAttributesMask) {
        return std::nullopt;
    }
    return RegularFileAttributes::of(status.stx_ino, static_cast<std::int64_t>(status.stx_size),
                                     wholeSecondsTowardZero(status.stx_mtime.tv_sec, status.stx_mtime.tv_nsec),
                                     wholeSecondsTowardZero(status.stx_ctime.tv_sec, status.stx_ctime.tv_nsec));
}

// Attributes of the entry, following a symlink to its target; absent when it cannot be read
// (vanished, a dangling link, a loop).
std::optional<FileAttributes> fileAttributes(const std::string& path) {
    struct statx status {};
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_TYPE | STATX_BTIME | fileAttributesMask, &status) != 0) {
        return std::nullopt;
    }
    FileAttributes attributes;
    attributes.regular = (status.stx_mask & STATX_TYPE) != 0 && S_ISREG(status.stx_mode);
    // Each time has its own mask bit, so a missing creation time does not cost the modification
    // time.
    if ((status.stx_mask & STATX_MTIME) != 0) {
        attributes.modifiedAt = wholeSecondsTowardZero(status.stx_mtime.tv_sec, status.stx_mtime.tv_nsec);
    }
    if ((status.stx_mask & STATX_BTIME) != 0) {
        attributes.createdAt = wholeSecondsTowardZero(status.stx_btime.tv_sec, status.stx_btime.tv_nsec);
    }
    if (attributes.regular) {
        attributes.file = regularAttributesOf(status);
    }
    return attributes;
}

// Takes the type from the directory entry and makes a system call only when the file system
// reports none. `file` means a candidate: the caller still has to check the target of a link.
EntryKind entryKind(const std::string& path, unsigned char type) {
    switch (type) {
        case DT_REG:
            return EntryKind::file;
        case DT_DIR:
            return EntryKind::folder;
        case DT_LNK:
            // A link is listed only when it leads to a regular file; it is never entered.
            return EntryKind::file;
        case DT_UNKNOWN: {
            struct stat status {};
            // lstat describes the link itself, so a link to a folder is not mistaken for a folder
            // and entered, just as in the DT_LNK case.
            if (lstat(path.c_str(), &status) != 0) {
                return EntryKind::other;
            }
            if (S_ISDIR(status.st_mode)) return EntryKind::folder;
            if (S_ISREG(status.st_mode) || S_ISLNK(status.st_mode)) return EntryKind::file;
            return EntryKind::other;
        }
        default:
            return EntryKind::other;
    }
}

// Entries of one folder. Below the root, O_NOFOLLOW keeps a folder that was swapped for a
// symlink from being entered.
template <typename Visit>
void listFolder(const std::string& folder, bool followLink, Visit visit) {
    FileDescriptor descriptor(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW)));
    if (!descriptor.isOpen()) {
        return;
    }
    // fdopendir takes the descriptor over only when it succeeds, so ownership is given up after
    // the check below; from then on closedir closes it.
    const std::unique_ptr<DIR, int (*)(DIR*)> stream(fdopendir(descriptor.get()), &closedir);
    if (!stream) {
        return;
    }
    descriptor.release();  // the stream owns it now
    while (const dirent* entry = readdir(stream.get())) {
        // The name lies in the stream's own storage and may be overwritten by the next readdir, so
        // a visitor must copy what it keeps.
        visit(std::string_view(entry->d_name), entry->d_type);
    }
}

}  // namespace

// Rebuilds the path from its components, each with a slash in front: "/a//./b/" becomes "/a/b",
// while "/a/../b" is unchanged. If no absolute form can be had, the given text goes through the
// same steps.
std::filesystem::path absoluteKeyPath(const std::filesystem::path& path) {
    std::error_code error;
    auto absolute = std::filesystem::absolute(path, error);
    const std::string text = error ? path.string() : absolute.string();
    std::string result;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        const std::string_view component(text.data() + start, end - start);
        if (!component.empty() && component != ".") {
            result += '/';
            result += component;
        }
        // After the last component `end` is the text's size, so `start` moves past it and the loop
        // ends.
        start = end + 1;
    }
    return result.empty() ? std::filesystem::path("/") : std::filesystem::path(result);
}

std::string pathOrderKey(const std::filesystem::path& path) { return normalizedNFC(path.string()); }

std::vector<WalkedFile> walkRegularFiles(const std::filesystem::path& root,
                                         const std::function<bool(std::string_view name)>& accept) {
    std::vector<WalkedFile> files;
    const std::string rootText = absoluteKeyPath(root).string();
    struct stat rootStatus {};
    // The root itself may be a symlink to a folder; only the folders inside are never followed.
    if (stat(rootText.c_str(), &rootStatus) != 0 || !S_ISDIR(rootStatus.st_mode)) {
        return files;
    }
    // An empty prefix for "/" makes its children "/name" rather than "//name"; the listing call
    // below turns it back into "/".
    const std::string rootPrefix = rootText == "/" ? std::string() : rootText;
    std::vector<std::string> pending{rootPrefix};
    while (!pending.empty()) {
        // Moved out and popped before the listing, because the visitor pushes onto the same vector
        // and could invalidate a reference into it.
        const std::string folder = std::move(pending.back());
        pending.pop_back();
        // Paths pushed later are longer than the prefix, so this holds for the first folder only.
        const bool isRoot = folder == rootPrefix;
        listFolder(folder.empty() ? std::string("/") : folder, isRoot, [&](std::string_view name, unsigned char type) {
            // The leading dot test also drops "." and "..", which would otherwise lead the walk
            // back into folders it has already seen.
            if (name.empty() || name.front() == '.' || !isValidUtf8(name)) {
                return;
            }
            std::string path = folder + "/" + std::string(name);
            switch (entryKind(path, type)) {
                case EntryKind::folder:
                    pending.push_back(std::move(path));
                    break;
                case EntryKind::file:
                    // Asked before the attributes are read, so a rejected name costs no system
                    // call here. Folders are entered without asking.
                    if (!accept(name)) {
                        break;
                    }
                    // A link to a folder also arrives here as a file; its target is not regular,
                    // so it is dropped.
                    if (auto attributes = fileAttributes(path); attributes && attributes->regular) {
                        files.push_back({std::move(path), attributes->createdAt, attributes->modifiedAt, attributes->file});
                    } else if (!attributes && type == DT_REG && errno != ENOENT) {
                        // A regular file whose attributes cannot be read is still listed, without times.
                        files.push_back({std::move(path), std::nullopt, std::nullopt, std::nullopt});
                    }
                    break;
                case EntryKind::other:
                    break;
            }
        });
    }
    sortInPathOrder(files, [](const WalkedFile& file) -> const std::filesystem::path& { return file.path; });
    return files;
}

}  // namespace vellowstrand
