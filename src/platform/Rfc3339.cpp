/*
 * Turns an RFC 3339 timestamp into whole seconds since 1970-01-01 UTC, or nothing when a part is
 * malformed or out of range. parseRfc3339Seconds goes through the text once, sharing one position
 * that the read helpers move past what they accept. The ranges are checked before daysFromCivil
 * does its arithmetic, which relies on them.
 */
#include "platform/Rfc3339.hpp"

namespace vellowstrand {

namespace {

// Reads exactly `count` ASCII digits at `position`, advancing it.
std::optional<int> readDigits(std::string_view text, size_t& position, size_t count) {
    // On failure the position stays where it was.
    if (position + count > text.size()) {
        return std::nullopt;
    }
    int value = 0;
    for (size_t index = 0; index < count; ++index) {
        const char digit = text[position + index];
        if (digit < '0' || digit > '9') {
            return std::nullopt;
        }
        value = value * 10 + (digit - '0');
    }
    position += count;
    return value;
}

// Letters are passed in both cases, so "t" and "z" are accepted; punctuation is passed twice.
bool readLiteral(std::string_view text, size_t& position, char lower, char upper) {
    if (position < text.size() && (text[position] == lower || text[position] == upper)) {
        ++position;
        return true;
    }
    return false;
}

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {
    // The month must already be 1 to 12, as it indexes the table.
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian calendar).
std::int64_t daysFromCivil(int year, int month, int day) {
    // Years are counted from March, which puts the leap day at the very end of a year.
    const std::int64_t y = month <= 2 ? year - 1 : year;
    // Division cuts toward zero, so negative years are shifted to round down: y = -1 gives -400 /
    // 400 = -1, and yearOfEra becomes 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yearOfEra = y - era * 400;
    // Days since 1 March: 1 March gives 2 / 5 = 0, 1 April 155 / 5 = 31, 1 January 1532 / 5 = 306.
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 400 years hold 146097 days. For 1970-01-01 the era is 4 and dayOfEra 135080; 584388 + 135080
    // = 719468, so the result is 0.
    return era * 146097 + dayOfEra - 719468;
}

// Offset from UTC in seconds: "Z" or "+hh:mm" / "-hh:mm".
std::optional<std::int64_t> readOffset(std::string_view text, size_t& position) {
    if (readLiteral(text, position, 'z', 'Z')) {
        return 0;
    }
    if (position >= text.size() || (text[position] != '+' && text[position] != '-')) {
        return std::nullopt;
    }
    const int sign = text[position] == '-' ? -1 : 1;
    ++position;
    const auto hours = readDigits(text, position, 2);
    if (!hours || !readLiteral(text, position, ':', ':')) {
        return std::nullopt;
    }
    const auto minutes = readDigits(text, position, 2);
    if (!minutes || *hours > 23 || *minutes > 59) {
        return std::nullopt;
    }
    // The sign applies to the whole sum, so "-00:30" gives -1800. "+05:30" gives 19800, which the
    // caller subtracts to reach UTC.
    return sign * (*hours * 3600 + *minutes * 60);
}

}  // namespace

std::optional<std::int64_t> parseRfc3339Seconds(std::string_view text) {
    size_t position = 0;
    const auto year = readDigits(text, position, 4);
    if (!year || !readLiteral(text, position, '-', '-')) return std::nullopt;
    const auto month = readDigits(text, position, 2);
    if (!month || !readLiteral(text, position, '-', '-')) return std::nullopt;
    const auto day = readDigits(text, position, 2);
    if (!day || !readLiteral(text, position, 't', 'T')) return std::nullopt;
    const auto hour = readDigits(text, position, 2);
    if (!hour || !readLiteral(text, position, ':', ':')) return std::nullopt;
    const auto minute = readDigits(text, position, 2);
    if (!minute || !readLiteral(text, position, ':', ':')) return std::nullopt;
    const auto second = readDigits(text, position, 2);
    if (!second) return std::nullopt;

    // The month is tested before daysInMonth is called, and the order of the conditions ensures
    // it.
    if (*month < 1 || *month > 12 || *day < 1 || *day > daysInMonth(*year, *month) || *hour > 23 ||
        *minute > 59 || *second > 60) {
        return std::nullopt;
    }

    bool hasFraction = false;
    if (readLiteral(text, position, '.', '.')) {
        size_t digits = 0;
        while (position < text.size() && text[position] >= '0' && text[position] <= '9') {
            // Only a non-zero digit counts, so ".000" is a whole second. The digits are not added
            // up, so a fraction of any length is accepted.
            hasFraction = hasFraction || text[position] != '0';
            ++position;
            ++digits;
        }
        if (digits == 0) return std::nullopt;
    }

    const auto offset = readOffset(text, position);
    if (!offset || position != text.size()) return std::nullopt;

    // A leap second (:60) counts as the first second of the next minute.
    std::int64_t seconds = daysFromCivil(*year, *month, *day) * 86400 + *hour * 3600 + *minute * 60 + *second - *offset;
    // The fraction only matters before 1970, where cutting toward zero rounds up.
    if (hasFraction && seconds < 0) {
        // "1969-12-31T23:59:58.5Z" is -1.5: the whole seconds give -2, and this makes it -1.
        seconds += 1;
    }
    return seconds;
}

}  // namespace vellowstrand
