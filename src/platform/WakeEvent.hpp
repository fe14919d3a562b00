#pragma once

#include "platform/FileDescriptor.hpp"

namespace vellowstrand {

// An eventfd that any thread signals to wake the one thread that polls it. Signals add up in
// its counter until the poller drains it; a signal never blocks and is never lost.
class WakeEvent {
public:
    // When the system has no descriptor to spare the event is not open; errno tells why.
    WakeEvent();

    bool isOpen() const { return descriptor_.isOpen(); }
    // For poll(): readable while a signal waits.
    int descriptor() const { return descriptor_.get(); }

    void signal() const noexcept;
    void drain() const noexcept;

private:
    FileDescriptor descriptor_;
};

// Reads a counting descriptor (an eventfd, a timerfd) until it is empty, so that poll() waits again.
void drainCounter(int descriptor) noexcept;

}  // namespace vellowstrand
