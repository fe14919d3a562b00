/*
 * Checks the window geometry functions with plain rectangles, without a window or a display. They
 * cover the whole path of a frame: choosing a first size, migrating the old one, fitting a
 * restored frame onto a screen with or without decorations, and turning frames into stored text
 * and log text. The rectangles are the content's area; decorations are added as margins around it.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app/MainWindowGeometry.hpp"

namespace vellowstrand {
namespace {

namespace G = MainWindowGeometry;

TEST(MainWindowGeometryTest, PreferredAndFirstRunSizes) {
    struct Case {
        QRectF visible;
        QSizeF preferred;
        QSizeF firstRun;
    };
    // The preferred size is 78% of the width and 82% of the height, held between 1280x800 and
    // 1800x1120. For 2560x1415 that would be 1996.8 by 1160.3, so the upper bound applies. The
    // first-run size is then cut to the visible area, but not below 1000x640.
    const Case cases[] = {
        {{0, 25, 1512, 944}, {1280, 800}, {1280, 800}},
        {{0, 0, 1920, 1055}, {1497.6, 865.1}, {1497.6, 865.1}},
        {{0, 0, 2560, 1415}, {1800, 1120}, {1800, 1120}},
        {G::assumedVisibleFrame, {1280, 800}, {1280, 800}},
        // A small laptop: the height is clamped to what the screen shows.
        {{0, 28, 1366, 740}, {1280, 800}, {1280, 740}},
        // Smaller than the minimum: the minimum wins.
        {{0, 0, 800, 600}, {1280, 800}, {1000, 640}},
    };
    for (const auto& c : cases) {
        const QSizeF preferred = G::preferredWindowSize(c.visible);
        EXPECT_NEAR(preferred.width(), c.preferred.width(), 0.01) << G::describeRect(c.visible);
        EXPECT_NEAR(preferred.height(), c.preferred.height(), 0.01) << G::describeRect(c.visible);
        EXPECT_EQ(G::firstRunSize(preferred, c.visible), c.firstRun) << G::describeRect(c.visible);
    }
    // The log text rounds to whole numbers: 1497.6 becomes 1498 and 865.1 becomes 865.
    EXPECT_EQ(G::describeSize(G::preferredWindowSize({0, 0, 1920, 1055})), "1498x865");
}

TEST(MainWindowGeometryTest, MigrationOfTheOldFixedSize) {
    // Differences of 0.5 and 0.8 still count as the old size; a whole unit in either direction of
    // the size does not, and both width and height must match.
    EXPECT_TRUE(G::needsMigration({1280.5, 799.2}));
    EXPECT_TRUE(G::needsMigration({1280, 800}));
    EXPECT_FALSE(G::needsMigration({1281, 800}));
    EXPECT_FALSE(G::needsMigration({1280, 801}));

    const QRectF visible(0, 0, 1920, 1055);
    // Around the old centre (1640.25, 999.6) the larger frame would reach 2389 to the right and
    // 1432 at the bottom, so it is moved back to end at the area's corner.
    const QRectF migrated = G::migrateFrame({1000, 600, 1280.5, 799.2}, visible, G::preferredWindowSize(visible));
    EXPECT_NEAR(migrated.width(), 1497.6, 0.01);
    EXPECT_NEAR(migrated.height(), 865.1, 0.01);
    EXPECT_NEAR(migrated.right(), 1920, 0.01) << "moved inside the visible frame";
    EXPECT_NEAR(migrated.bottom(), 1055, 0.01);

    // Around (840, 500) the new frame starts at 91.2, 67.45 and fits, so the centre is kept.
    const QRectF centred = G::migrateFrame({200, 100, 1280, 800}, visible, G::preferredWindowSize(visible));
    EXPECT_NEAR(centred.center().x(), 840, 0.01) << "keeps the old centre where it fits";
    EXPECT_NEAR(centred.center().y(), 500, 0.01);

    // The preferred 1280x800 is larger than this area, so the result is the area itself.
    const QRectF small(0, 0, 1200, 700);
    EXPECT_EQ(G::migrateFrame({50, 50, 1280, 800}, small, G::preferredWindowSize(small)), small);
}

// Before the window is shown, and with no window manager, there are no decorations.
TEST(MainWindowGeometryTest, ARestoredFrameFitsTheVisibleArea) {
    const QMarginsF noDecorations;
    const QRectF visible(0, 28, 1920, 1027);
    struct Case {
        const char* name;
        QRectF stored;
        QRectF fitted;
    };
    // Moving in keeps the size: 1920 - 1200 gives x = 720. A frame that misses the area is centred
    // instead, at x = (1920 - 1200) / 2 = 360 and y = 28 + (1027 - 700) / 2 = 191.5.
    const Case cases[] = {
        {"inside: unchanged", {100, 100, 1200, 700}, {100, 100, 1200, 700}},
        {"over the right edge: moved in", {1500, 100, 1200, 700}, {720, 100, 1200, 700}},
        {"above the top: moved down", {100, -300, 1200, 700}, {100, 28, 1200, 700}},
        {"on an unplugged monitor: centred", {3000, 200, 1200, 700}, {360, 191.5, 1200, 700}},
        {"absurdly large: the area", {-50, 0, 40000, 30000}, visible},
        {"below the minimum: the minimum", {100, 100, 300, 200}, {100, 100, 1000, 640}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(G::fitRestoredFrame(c.stored, visible, noDecorations), c.fitted) << c.name;
    }
    EXPECT_EQ(G::fitRestoredFrame({0, 0, 1200, 700}, {0, 0, 800, 600}, noDecorations), QRectF(0, 0, 1000, 640))
        << "a screen below the minimum: the minimum wins";
}

// The frame fitted is the decorated one: the title bar above the content stays on screen.
TEST(MainWindowGeometryTest, ARestoredFrameFitsOnScreenWithItsDecorations) {
    // Left, top, right and bottom, so a decorated frame is 2 wider and 25 higher than its content.
    const QMarginsF openbox(1, 20, 1, 5);
    const std::vector<QRectF> oneScreen{{0, 0, 1600, 1000}};
    // A large monitor, and a smaller one at its right, which is the main one.
    const std::vector<QRectF> twoScreens{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    struct Case {
        const char* name;
        std::vector<QRectF> screens;
        QRectF stored;
        QRectF restored;
    };
    // On the 1600x1000 screen the largest content is 1598x975 at (1, 20), and content 700 high can
    // start no lower than 1000 - 5 - 700 = 295. Centring uses the decorated size, 1202x725: its
    // top is (1024 - 725) / 2 = 149.5, and the content starts 20 below, at 169.5.
    const Case cases[] = {
        {"larger than the screen: within it", oneScreen, {0, 0, 10000, 8000}, {1, 20, 1598, 975}},
        {"as large as the smaller of two monitors: within it", twoScreens, {1920, 0, 1280, 1024},
         {1921, 20, 1278, 999}},
        {"partly off the screen: moved in", oneScreen, {-300, -10, 1200, 700}, {1, 20, 1200, 700}},
        {"partly below the screen: moved up", oneScreen, {300, 400, 1200, 700}, {300, 295, 1200, 700}},
        {"on no screen: centred on the main one", twoScreens, {-5000, 0, 1200, 700}, {1960, 169.5, 1200, 700}},
        {"inside the screen: unchanged", oneScreen, {200, 150, 1200, 700}, {200, 150, 1200, 700}},
    };
    for (const Case& c : cases) {
        // The remainder gives index 0 with one screen and 1 with two, so the main screen is the
        // last in both lists.
        const QRectF restored = G::fitOnScreens(c.stored, c.screens, 1 % c.screens.size(), openbox);
        EXPECT_EQ(restored, c.restored) << c.name << ": " << G::describeRect(restored);
        const QRectF decorated = restored + openbox;
        EXPECT_TRUE(std::any_of(c.screens.begin(), c.screens.end(),
                                [&](const QRectF& screen) { return screen.contains(decorated); }))
            << c.name << ": the decorated frame is on a screen";
    }
    EXPECT_EQ(G::fitOnScreens({10, 10, 1200, 700}, {}, std::nullopt, openbox), QRectF(10, 10, 1200, 700))
        << "no screens: unchanged";
}

TEST(MainWindowGeometryTest, BestScreen) {
    const std::vector<QRectF> screens{{0, 0, 1000, 800}, {1000, 0, 1000, 800}};
    // The larger overlap wins. Here both screens hold a strip 500 wide; in the next case it is 100
    // against 900.
    EXPECT_EQ(G::bestScreen({500, 0, 1000, 500}, screens), 0u) << "an equal split picks the first";
    EXPECT_EQ(G::bestScreen({900, 0, 1000, 500}, screens), 1u);
    EXPECT_EQ(G::bestScreen({5000, 5000, 100, 100}, screens), 0u) << "on no screen: the first";
    EXPECT_EQ(G::bestScreen({0, 0, 10, 10}, {}), std::nullopt);
}

TEST(MainWindowGeometryTest, LogTextsAndStoredFrames) {
    EXPECT_EQ(G::describeRect({0, 25, 1512, 944}), "0,25 1512x944");
    // Values are rounded to the nearest whole number: 3.6 gives 4 and 99.5 gives 100.
    EXPECT_EQ(G::describeRect({-10.4, 3.6, 99.5, 0}), "-10,4 100x0");
    EXPECT_EQ(G::describeScreen(0, {0, 25, 1512, 944}, 2), "screen[0]=0,25 1512x944 scale=2.0");
    EXPECT_EQ(G::describeScreen(1, {0, 0, 10, 10}, 1.25), "screen[1]=0,0 10x10 scale=1.25");

    const QRect frame(-20, 40, 1300, 810);
    EXPECT_EQ(G::frameText(frame), "-20 40 1300 810");
    EXPECT_EQ(G::parseFrameText(G::frameText(frame)), frame);
    // Exactly four numbers are needed, and width and height must be positive. A negative position
    // is valid, as the frame above shows, since a screen can lie left of the origin.
    for (const char* bad : {"", "1 2 3", "1 2 3 4 5", "a b c d", "0 0 0 100", "0 0 100 -5"}) {
        EXPECT_EQ(G::parseFrameText(bad), std::nullopt) << bad;
    }
}

}  // namespace
}  // namespace vellowstrand
