/*
 * Moves ownership of a descriptor between wrappers, and builds a file lock on that wrapper, so
 * leaving without the lock closes the file.
 */
#include "platform/FileDescriptor.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace vellowstrand {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    // Without this test a self-move would close the descriptor and keep -1.
    if (this != &other) {
        reset();
        descriptor_ = other.release();
    }
    return *this;
}

void FileDescriptor::reset() noexcept {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
        descriptor_ = -1;
    }
}

int FileDescriptor::release() noexcept { return std::exchange(descriptor_, -1); }

std::optional<FileDescriptor> lockFile(const std::filesystem::path& path, bool waits) {
    FileDescriptor lock(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock.isOpen()) {
        throw std::system_error(errno, std::generic_category(), "cannot open " + path.string());
    }
    // A signal can interrupt a waiting flock with EINTR, and only that error tries again.
    while (::flock(lock.get(), waits ? LOCK_EX : LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK && !waits) {
            return std::nullopt;
        }
        if (errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "cannot lock " + path.string());
        }
    }
    // Moved into the result, so the file stays open and locked.
    return lock;
}

}  // namespace vellowstrand
