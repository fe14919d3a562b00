#pragma once

#include <filesystem>
#include <optional>

namespace vellowstrand {

// The one owner of an open file descriptor: it closes the descriptor exactly once, when it goes
// out of scope or is reset, and moves but never copies. The close is not retried after EINTR
// (on Linux the descriptor is gone by then, and a retry could close another thread's new one).
class FileDescriptor {
public:
    FileDescriptor() = default;
    // Takes the descriptor; a negative one (a failed open) is held as closed.
    explicit FileDescriptor(int descriptor) noexcept : descriptor_(descriptor < 0 ? -1 : descriptor) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(FileDescriptor&& other) noexcept : descriptor_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    // -1 when closed.
    int get() const { return descriptor_; }
    bool isOpen() const { return descriptor_ >= 0; }

    // Closes the descriptor now; its error is dropped, as every caller only reads, or has
    // already handed over what it wrote.
    void reset() noexcept;
    // Gives the descriptor up without closing it, for an owner of another kind (fdopendir).
    int release() noexcept;

private:
    int descriptor_ = -1;
};

// An exclusive lock on the file at `path` (created 0600 when missing, never through a symlink),
// held while the descriptor is open and dropped by the kernel however the process ends. `waits`
// says whether to wait for another holder; without waiting, a lock held elsewhere gives nothing.
// Throws std::system_error when the file cannot be opened or locked.
std::optional<FileDescriptor> lockFile(const std::filesystem::path& path, bool waits);

}  // namespace vellowstrand
