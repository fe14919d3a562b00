/*
 * Examines and reads regular files through POSIX calls, either by path alone or through a
 * descriptor held open. Both ways share one conversion from `stat`, so their identities, sizes and
 * times can be compared. The size is taken once at opening and later bounds the head digest, while
 * sequential reads run to the file's current end.
 */
#include "ingest/RegularFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "ingest/FileError.hpp"
#include "platform/Sha256.hpp"

namespace vellowstrand {

// For example, 1.5 s before 1970 arrives as -2 s plus 500000000 ns and gives -1, just as 1.5 s
// after 1970 gives 1.
Timestamp wholeSecondsTowardZero(std::int64_t seconds, std::int64_t nanoseconds) {
    // timespec counts whole seconds down; before 1970 a fraction moves the cut up by one.
    return seconds < 0 && nanoseconds > 0 ? seconds + 1 : seconds;
}

RegularFileAttributes RegularFileAttributes::of(std::uint64_t inode, std::int64_t size, Timestamp modificationTime,
                                              Timestamp changeTime) {
    RegularFileAttributes attributes;
    // File number 0 stays absent rather than becoming "0", so it cannot pass for a real identity.
    if (inode != 0) {
        attributes.inode = std::to_string(inode);
    }
    attributes.size = size;
    attributes.modificationTime = modificationTime;
    attributes.changeTime = changeTime;
    return attributes;
}

namespace {

RegularFileAttributes attributesOf(const struct stat& status) {
    return RegularFileAttributes::of(status.st_ino, status.st_size,
                                     wholeSecondsTowardZero(status.st_mtim.tv_sec, status.st_mtim.tv_nsec),
                                     wholeSecondsTowardZero(status.st_ctim.tv_sec, status.st_ctim.tv_nsec));
}

}  // namespace

std::optional<RegularFileAttributes> regularFileAttributes(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    return attributesOf(status);
}

RegularFile::RegularFile(std::filesystem::path path)
    : path_(std::move(path)), descriptor_(::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
    if (!descriptor_.isOpen()) {
        throw FileError(FileError::Operation::open, path_, errno);
    }
    struct stat status {};
    if (::fstat(descriptor_.get(), &status) != 0) {
        throw FileError(FileError::Operation::inspect, path_, errno);
    }
    // Tested on the open descriptor, so the path cannot come to name another file between test and
    // read. No system call failed here, hence a text instead of errno.
    if (!S_ISREG(status.st_mode)) {
        throw FileError(FileError::Operation::open, path_, std::string("Not a regular file"));
    }
    auto attributes = attributesOf(status);
    inode_ = std::move(attributes.inode);
    size_ = attributes.size;
    modificationTime_ = attributes.modificationTime;
}

std::optional<std::string> RegularFile::headDigest(std::int64_t byteCount) const {
    // Clamped at both ends: 4096 bytes asked of a 1000-byte file give 1000, and a negative count
    // gives 0 and so no digest.
    std::string head(static_cast<size_t>(std::max<std::int64_t>(std::min(byteCount, size_), 0)), '\0');
    size_t filled = 0;
    while (filled < head.size()) {
        // pread may return fewer bytes than asked, so the loop continues at `filled`. It takes its
        // own offset and leaves the position used by read alone.
        const ssize_t count = ::pread(descriptor_.get(), head.data() + filled, head.size() - filled,
                                      static_cast<off_t>(filled));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return std::nullopt;
        }
        // The file has become shorter since it was opened; the digest then covers the bytes that
        // were still there.
        if (count == 0) {
            break;
        }
        filled += static_cast<size_t>(count);
    }
    if (filled == 0) {
        return std::nullopt;
    }
    head.resize(filled);
    return sha256Hex(head);
}

void RegularFile::seek(std::int64_t offset) {
    if (::lseek(descriptor_.get(), static_cast<off_t>(offset), SEEK_SET) < 0) {
        throw FileError(FileError::Operation::position, path_, errno);
    }
}

// Makes one successful read call, so a result shorter than `count` does not prove the end of the
// file; only an empty result for a nonzero `count` does. An interrupted call is repeated.
std::string RegularFile::read(std::size_t count) {
    std::string bytes(count, '\0');
    while (true) {
        const ssize_t received = ::read(descriptor_.get(), bytes.data(), bytes.size());
        if (received < 0 && errno == EINTR) {
            continue;
        }
        if (received < 0) {
            throw FileError(FileError::Operation::read, path_, errno);
        }
        bytes.resize(static_cast<size_t>(received));
        return bytes;
    }
}

}  // namespace vellowstrand
