/*
 * Converts JSON numbers in seconds or milliseconds to microseconds, and those back to whole units.
 * Integers and fractions take separate paths that share one threshold, and both refuse a result
 * that does not fit in 64 bits.
 */
#include "sources/OpenCodeTime.hpp"

#include <cmath>
#include <limits>

namespace vellowstrand {

namespace {

constexpr double millisecondsThreshold = 10'000'000'000.0;

std::optional<OpenCodeTime> fromMicroseconds(double microseconds) {
    // 2^63 is exactly representable; anything at or beyond it in either direction cannot be held.
    constexpr double limit = 9223372036854775808.0;
    // Tested before the cast, because converting a double outside the integer's range is
    // undefined.
    if (!std::isfinite(microseconds) || microseconds >= limit || microseconds <= -limit) {
        return std::nullopt;
    }
    return OpenCodeTime(std::chrono::microseconds(static_cast<std::int64_t>(std::round(microseconds))));
}

std::optional<OpenCodeTime> fromInteger(std::int64_t value) {
    // 1700000000123 is taken as milliseconds, 1700000000 as seconds. Negative values never pass
    // the threshold, so times before 1970 are read as seconds.
    const bool milliseconds = value > 10'000'000'000;
    const std::int64_t factor = milliseconds ? 1'000 : 1'000'000;
    // The limit is divided instead of the value multiplied, since signed overflow would be
    // undefined.
    if (value > std::numeric_limits<std::int64_t>::max() / factor ||
        value < std::numeric_limits<std::int64_t>::min() / factor) {
        return std::nullopt;
    }
    return OpenCodeTime(std::chrono::microseconds(value * factor));
}

}  // namespace

std::optional<OpenCodeTime> openCodeTime(std::optional<JsonElement> value) {
    if (!value || !value->is_number()) {
        return std::nullopt;
    }
    // Integers are converted exactly; only fractions go through floating point.
    if (const auto integer = jsonInt64(*value)) {
        return fromInteger(*integer);
    }
    const auto number = jsonNumber(*value);
    if (!number) {
        return std::nullopt;
    }
    return fromMicroseconds(*number > millisecondsThreshold ? *number * 1'000.0 : *number * 1'000'000.0);
}

std::int64_t wholeSeconds(OpenCodeTime time) {
    return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

std::int64_t wholeMilliseconds(OpenCodeTime time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

}  // namespace vellowstrand
