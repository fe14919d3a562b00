/*
 * Checks parseRfc3339Seconds against a table of texts and the Unix seconds expected for them, with
 * nullopt for whatever is not a complete RFC 3339 date-time. Offsets, fractions, leap seconds and
 * dates before 1970 are covered.
 */
#include <gtest/gtest.h>

#include "platform/Rfc3339.hpp"

namespace vellowstrand {
namespace {

TEST(Rfc3339Test, ReadsInternetDateTimes) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> seconds;
    };
    // An offset is subtracted: 22:34:05.5 at -04:30 is 03:04:05.5 UTC on the next day. Fractions
    // are cut toward zero, not down, so half a second before the epoch gives 0 and -1.75 gives -1.
    // Second 60 counts on into the next minute, here the first second of 2017, while 61 is
    // refused. Digits must be ASCII, and days must exist in their month and year.
    const Case cases[] = {
        {"1970-01-01T00:00:00Z", 0},
        {"2025-01-02T03:04:05Z", 1735787045},
        {"2025-01-02T03:04:05.678Z", 1735787045},
        {"2025-01-02T03:04:05.999999999Z", 1735787045},
        {"2025-01-02t03:04:05z", 1735787045},
        {"2025-01-02T05:04:05+02:00", 1735787045},
        {"2025-01-01T22:34:05.5-04:30", 1735787045},
        {"2024-02-29T12:00:00Z", 1709208000},
        {"2016-12-31T23:59:60Z", 1483228800},
        {"1969-12-31T23:59:59Z", -1},
        {"1969-12-31T23:59:59.5Z", 0},
        {"1969-12-31T23:59:58.25Z", -1},
        {"0001-01-01T00:00:00Z", -62135596800},
        // Not RFC 3339 internet date-times.
        {"", std::nullopt},
        {"2025-01-02", std::nullopt},
        {"2025-01-02T03:04:05", std::nullopt},
        {"2025-01-02 03:04:05Z", std::nullopt},
        {"2025-01-02T03:04Z", std::nullopt},
        {"2025-01-02T03:04:05.Z", std::nullopt},
        {"2025-01-02T03:04:05+0200", std::nullopt},
        {"2025-01-02T03:04:05+02", std::nullopt},
        {"2025-1-02T03:04:05Z", std::nullopt},
        {"2025-01-02T03:04:05Z ", std::nullopt},
        {"2023-02-29T00:00:00Z", std::nullopt},
        {"2025-13-01T00:00:00Z", std::nullopt},
        {"2025-04-31T00:00:00Z", std::nullopt},
        {"2025-01-02T24:00:00Z", std::nullopt},
        {"2025-01-02T03:60:00Z", std::nullopt},
        {"2025-01-02T03:04:61Z", std::nullopt},
        {"2025-01-02T03:04:05+24:00", std::nullopt},
        {"２０２５-01-02T03:04:05Z", std::nullopt},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(parseRfc3339Seconds(testCase.text), testCase.seconds) << testCase.text;
    }
}

}  // namespace
}  // namespace vellowstrand
