#pragma once

#include <chrono>

namespace vellowstrand {

// A monotonic clock that keeps counting while the machine is suspended (CLOCK_BOOTTIME),
// so a wait "120 seconds from now" also covers time spent asleep.
struct BootClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<BootClock>;
    static constexpr bool is_steady = true;

    static time_point now() noexcept;
};

}  // namespace vellowstrand
