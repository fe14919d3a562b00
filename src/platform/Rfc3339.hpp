#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vellowstrand {

// Reads an RFC 3339 internet date-time ("2025-01-02T03:04:05Z", "2025-01-02T03:04:05.678+02:00")
// with or without fractional seconds. Returns whole seconds since 1970, the fraction cut toward
// zero; absent when the text is not such a date-time or names a date or time that does not exist.
std::optional<std::int64_t> parseRfc3339Seconds(std::string_view text);

}  // namespace vellowstrand
