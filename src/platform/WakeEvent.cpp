#include "platform/WakeEvent.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace vellowstrand {

WakeEvent::WakeEvent() : descriptor_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

void WakeEvent::signal() const noexcept {
    const std::uint64_t one = 1;
    if (write(descriptor_.get(), &one, sizeof one) < 0) {
        // Only a full counter refuses, and a full counter already wakes the poller.
    }
}

void WakeEvent::drain() const noexcept { drainCounter(descriptor_.get()); }

void drainCounter(int descriptor) noexcept {
    std::uint64_t count = 0;
    while (read(descriptor, &count, sizeof count) > 0) {
    }
}

}  // namespace vellowstrand
