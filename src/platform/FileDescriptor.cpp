#include "platform/FileDescriptor.hpp"

#include <unistd.h>

#include <utility>

namespace vellowstrand {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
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

}  // namespace vellowstrand
