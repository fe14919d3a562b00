/*
 * Checks that an empty build value gives way to the default passed with it, that a set one is
 * kept, and that version and build are not empty.
 */
#include <gtest/gtest.h>

#include "platform/AppInfo.hpp"

namespace vellowstrand {
namespace {

TEST(AppInfoTest, EmptyBuildValuesReadAsTheirDefaults) {
    EXPECT_EQ(AppInfo::valueOrDefault("", "0.0.0"), "0.0.0");
    EXPECT_EQ(AppInfo::valueOrDefault("", "0"), "0");
    EXPECT_EQ(AppInfo::valueOrDefault("1.4.2", "0.0.0"), "1.4.2");
    EXPECT_FALSE(AppInfo::version().empty());
    EXPECT_FALSE(AppInfo::build().empty());
}

}  // namespace
}  // namespace vellowstrand
