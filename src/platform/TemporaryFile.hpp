#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/FileDescriptor.hpp"

namespace vellowstrand {

// A private file in the temporary directory that exists only as long as this object: it is
// created new (never an existing file or a symbolic link), readable by its owner only, and
// closed and removed on every path.
class TemporaryFile {
public:
    // Creates "<prefix><UUID><suffix>" empty in $TMPDIR (else /tmp). Throws std::system_error.
    TemporaryFile(std::string_view prefix, std::string_view suffix);
    ~TemporaryFile();
    TemporaryFile(TemporaryFile&& other) noexcept;
    TemporaryFile& operator=(TemporaryFile&& other) noexcept;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Open for reading and writing; a child process may write to it.
    int descriptor() const { return descriptor_.get(); }
    const std::filesystem::path& path() const { return path_; }

    // The file's size from its attributes; none when they cannot be read.
    std::optional<std::uint64_t> size() const;

    // At most `count` bytes from `offset`. Throws std::system_error when reading fails.
    std::string read(std::uint64_t offset, std::size_t count) const;

private:
    void release() noexcept;

    std::filesystem::path path_;
    FileDescriptor descriptor_;
};

}  // namespace vellowstrand
