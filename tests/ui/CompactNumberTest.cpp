/*
 * Runs one table of locales and numbers through compactNumber and compares the whole text,
 * including the decimal sign and the space before the unit.
 */
#include <gtest/gtest.h>

#include "ui/CompactNumber.hpp"

namespace vellowstrand {
namespace {

struct CompactCase {
    QLocale locale;
    std::int64_t value;
    const char* expected;
};

// The number data round to two significant digits and drop a trailing zero.
TEST(CompactNumberTest, TheLocalesShortCompactForm) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale french(QLocale::French, QLocale::France);
    // Rounding can carry into the next unit: 999999 becomes 1000K, which is written 1M. Whole
    // digits below the first unit stay, so 999 is not rounded to two digits. German has no short
    // form for thousands, so 1500 stays plain while 1234567 is shortened.
    const CompactCase cases[] = {
        {english, 0, "0"},
        {english, 999, "999"},
        {english, 1000, "1K"},
        {english, 1234, "1.2K"},
        {english, 1500, "1.5K"},
        {english, 12345, "12K"},
        {english, 999999, "1M"},
        {english, 1000000, "1M"},
        {english, 1234567, "1.2M"},
        {english, 3000000000, "3B"},
        {english, -1500, "-1.5K"},
        {german, 1500, "1500"},
        {german, 1234567, "1,2\u00a0Mio."},
        {french, 1500, "1,5\u00a0k"},
        {QLocale::c(), 1500, "1.5K"},
    };
    for (const CompactCase& test : cases) {
        EXPECT_EQ(compactNumber(test.value, test.locale), QString::fromUtf8(test.expected))
            << test.locale.name().toStdString() << " " << test.value;
    }
}

}  // namespace
}  // namespace vellowstrand
