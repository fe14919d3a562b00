#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/FileDescriptor.hpp"
#include "store/SharedRecords.hpp"

namespace vellowstrand {

// A read-only open regular file. It is opened without blocking and examined with fstat on the
// same descriptor before anything is read, so a FIFO or device never stalls a reader, and the
// identity, size, time and head digests all describe the one file that is read.
class RegularFile {
public:
    // Throws FileError: open, inspect, or open with "Not a regular file".
    explicit RegularFile(std::filesystem::path path);

    const std::filesystem::path& path() const { return path_; }
    // The file-system file number as decimal text; absent when the file system reports none.
    const std::optional<std::string>& inode() const { return inode_; }
    std::int64_t size() const { return size_; }
    // Modification time in whole seconds since 1970, cut toward zero.
    Timestamp modificationTime() const { return modificationTime_; }

    // sha256Hex of the first min(byteCount, size) bytes; absent when a read fails or reads nothing.
    // Does not move the read position.
    std::optional<std::string> headDigest(std::int64_t byteCount) const;

    // Moves the read position; throws FileError (position).
    void seek(std::int64_t offset);
    // Reads up to `count` bytes at the read position; empty at the end. Throws FileError (read).
    std::string read(std::size_t count);

private:
    std::filesystem::path path_;
    FileDescriptor descriptor_;
    std::optional<std::string> inode_;
    std::int64_t size_ = 0;
    Timestamp modificationTime_ = 0;
};

// What RegularFile tells of a file's identity, size and time, taken without opening it, and the
// time of its last change of content or attributes, which unlike the modification time no tool
// can set back. Times in whole seconds since 1970, cut toward zero.
struct RegularFileAttributes {
    std::optional<std::string> inode;
    std::int64_t size = 0;
    Timestamp modificationTime = 0;
    Timestamp changeTime = 0;

    // From a file's number (0 when none is reported), size, and modification and change times.
    static RegularFileAttributes of(std::uint64_t inode, std::int64_t size, Timestamp modificationTime,
                                    Timestamp changeTime);

    bool operator==(const RegularFileAttributes&) const = default;
};

// The attributes of the file at `path`, symlinks followed; absent when it cannot be examined or
// is not a regular file.
std::optional<RegularFileAttributes> regularFileAttributes(const std::filesystem::path& path);

// Whole seconds since 1970 cut toward zero.
Timestamp wholeSecondsTowardZero(std::int64_t seconds, std::int64_t nanoseconds);

}  // namespace vellowstrand
