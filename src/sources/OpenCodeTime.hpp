#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/JsonText.hpp"

namespace vellowstrand {

// A time that the opencode tool reports, kept to the microsecond so that a time given in
// milliseconds comes back out exactly.
using OpenCodeTime = std::chrono::sys_time<std::chrono::microseconds>;

// The tool writes times as JSON numbers: above 10,000,000,000 they are milliseconds since 1970,
// otherwise seconds (with any fraction). Anything that is not a number gives no time, and so
// does a number too far from 1970 to be held.
std::optional<OpenCodeTime> openCodeTime(std::optional<JsonElement> value);

// Whole seconds and milliseconds since 1970, the fraction cut toward zero.
std::int64_t wholeSeconds(OpenCodeTime time);
std::int64_t wholeMilliseconds(OpenCodeTime time);

}  // namespace vellowstrand
