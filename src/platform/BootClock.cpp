/*
 * Joins the clock's seconds and nanoseconds into one count: 2 s and 5 ns give 2000000005 ns.
 */
#include "platform/BootClock.hpp"

#include <time.h>

namespace vellowstrand {

BootClock::time_point BootClock::now() noexcept {
    timespec value{};
    clock_gettime(CLOCK_BOOTTIME, &value);
    return time_point(std::chrono::seconds(value.tv_sec) + std::chrono::nanoseconds(value.tv_nsec));
}

}  // namespace vellowstrand
