/*
 * Creates a uniquely named file, reads it back by offset and removes it when its owner goes away.
 * A non-empty path marks ownership of the file on disk: moves empty the source's path, and
 * `release` unlinks only when a path is left.
 */
#include "platform/TemporaryFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/Paths.hpp"
#include "platform/Uuid.hpp"

namespace vellowstrand {

// The path is declared before the descriptor and so is built first, which the `open` call relies
// on. O_EXCL makes an existing name an error instead of opening it.
TemporaryFile::TemporaryFile(std::string_view prefix, std::string_view suffix)
    : path_(temporaryDirectory() / (std::string(prefix) + makeUUID() + std::string(suffix))),
      descriptor_(::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR)) {
    if (!descriptor_.isOpen()) {
        throw std::system_error(errno, std::generic_category(), "Unable to create temporary file " + path_.string());
    }
}

TemporaryFile::~TemporaryFile() { release(); }

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : path_(std::move(other.path_)), descriptor_(std::move(other.descriptor_)) {
    // A moved-from path has no guaranteed value; left filled, the source's destructor would unlink
    // the file that now belongs here.
    other.path_.clear();
}

TemporaryFile& TemporaryFile::operator=(TemporaryFile&& other) noexcept {
    if (this != &other) {
        release();
        path_ = std::move(other.path_);
        other.path_.clear();
        descriptor_ = std::move(other.descriptor_);
    }
    return *this;
}

void TemporaryFile::release() noexcept {
    descriptor_.reset();
    if (!path_.empty()) {
        ::unlink(path_.c_str());
        path_.clear();
    }
}

std::optional<std::uint64_t> TemporaryFile::size() const {
    struct stat attributes {};
    if (fstat(descriptor_.get(), &attributes) != 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(attributes.st_size);
}

std::string TemporaryFile::read(std::uint64_t offset, std::size_t count) const {
    std::string bytes(count, '\0');
    std::size_t filled = 0;
    // `pread` may return fewer bytes than asked, so this goes on until `count` or end of file:
    // asking for 100 bytes of a 60-byte file gets 60, then 0, and returns 60.
    while (filled < count) {
        const ssize_t got = ::pread(descriptor_.get(), bytes.data() + filled, count - filled,
                                    static_cast<off_t>(offset + filled));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            throw std::system_error(errno, std::generic_category(), "Unable to read " + path_.string());
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return bytes;
}

}  // namespace vellowstrand
