/*
 * Resolves the colour tokens against two hand-made palettes, one light and one dark, and compares
 * the results with fixed expectations. Further tests cover the threshold between light and dark,
 * the way opacities combine and the quick animation's timing. The palettes are shared constants
 * that the tests only read, so the order of the tests does not matter.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ui/DesignTokens.hpp"

namespace vellowstrand {
namespace {

// Sets just the three roles the expectations are built on; the other roles keep Qt's defaults.
QPalette palette(QColor window, QColor base, QColor text) {
    QPalette result;
    result.setColor(QPalette::Window, window);
    result.setColor(QPalette::Base, base);
    result.setColor(QPalette::WindowText, text);
    return result;
}

// Window, base and text differ from one another in both palettes, so a token that reads the wrong
// role gives a visibly different colour.
const QPalette light = palette(QColor(236, 236, 236), QColor(255, 255, 255), QColor(20, 20, 20));
const QPalette dark = palette(QColor(50, 50, 52), QColor(30, 30, 31), QColor(235, 235, 235));

QColor alpha(QColor colour, qreal value) {
    colour.setAlphaF(value);
    return colour;
}

// The resolver is a std::function so that the table can hold both functions taking a palette and
// the lambda that wraps accent, which takes none.
struct TokenCase {
    const char* name;
    std::function<QColor(const QPalette&)> resolve;
    QColor inLight;
    QColor inDark;
};

TEST(DesignTokensTest, EachColourTokenInALightAndADarkPalette) {
    // Built from fractions because QColor keeps 16 bits a channel and compares them exactly:
    // QColor(41, 79, 107) looks the same but would not be equal.
    const QColor accent = QColor::fromRgbF(0.16f, 0.31f, 0.42f);
    const TokenCase cases[] = {
        {"accent", [](const QPalette&) { return DesignTokens::accent(); }, accent, accent},
        {"accentForeground", DesignTokens::accentForeground, accent, QColor(126, 170, 204)},
        {"bubbleTint", DesignTokens::bubbleTint, QColor(232, 243, 254), QColor(23, 62, 118)},
        {"label", DesignTokens::label, QColor(20, 20, 20), QColor(235, 235, 235)},
        {"viewerBackground", DesignTokens::viewerBackground, QColor(236, 236, 236), QColor(50, 50, 52)},
        {"windowBackground", DesignTokens::windowBackground, QColor(236, 236, 236), QColor(50, 50, 52)},
        {"sidebarBackground", DesignTokens::sidebarBackground, QColor(236, 236, 236), QColor(50, 50, 52)},
        {"surface", DesignTokens::surface, QColor(255, 255, 255), QColor(30, 30, 31)},
        {"hairline", DesignTokens::hairline, alpha(QColor(20, 20, 20), 0.1), alpha(QColor(235, 235, 235), 0.1)},
        {"secondaryLabel", DesignTokens::secondaryLabel, alpha(QColor(20, 20, 20), 0.5),
         alpha(QColor(235, 235, 235), 0.5)},
        {"tertiaryLabel", DesignTokens::tertiaryLabel, alpha(QColor(20, 20, 20), 0.26),
         alpha(QColor(235, 235, 235), 0.26)},
    };
    for (const TokenCase& token : cases) {
        EXPECT_EQ(token.resolve(light), token.inLight) << token.name;
        EXPECT_EQ(token.resolve(dark), token.inDark) << token.name;
    }
    // The accent in 8-bit channels: 0.16, 0.31 and 0.42 times 255 give 40.8, 79.05 and 107.1,
    // which round to 41, 79 and 107.
    EXPECT_EQ(accent.rgba(), qRgba(41, 79, 107, 255));
}

TEST(DesignTokensTest, APaletteIsDarkWhenItsWindowColourIsDark) {
    // The greys 127 and 128 pin the threshold to a single step. The blue has one channel at its
    // full 255, so judging by the strongest channel would wrongly call it light.
    const struct {
        QColor window;
        Appearance expected;
    } cases[] = {
        {QColor(0, 0, 0), Appearance::dark},
        {QColor(127, 127, 127), Appearance::dark},
        {QColor(128, 128, 128), Appearance::light},
        {QColor(255, 255, 255), Appearance::light},
        // As bright as it looks: a saturated blue is dark, a pale yellow light.
        {QColor(0, 0, 255), Appearance::dark},
        {QColor(255, 255, 200), Appearance::light},
    };
    for (const auto& [window, expected] : cases) {
        QPalette colours;
        colours.setColor(QPalette::Window, window);
        EXPECT_EQ(DesignTokens::appearance(colours), expected) << window.name().toStdString();
    }
}

// Fills such as "the secondary colour at opacity 0.08" weaken a colour that is already faint.
TEST(DesignTokensTest, AnOpacityMultipliesTheColoursOwn) {
    const QColor secondary = DesignTokens::secondaryLabel(light);
    // rgb() reports the colour as opaque, so this compares the channels alone and leaves the alpha
    // to the next check.
    EXPECT_EQ(DesignTokens::withOpacity(secondary, 0.08).rgb(), secondary.rgb());
    // The secondary label already has alpha 0.5, so 0.5 times 0.08 gives 0.04, whereas the opaque
    // label below ends at 0.08. The tolerance of 0.005 is a little more than one 8-bit step, about
    // 0.0039.
    EXPECT_NEAR(DesignTokens::withOpacity(secondary, 0.08).alphaF(), 0.04, 0.005);
    EXPECT_NEAR(DesignTokens::withOpacity(DesignTokens::label(light), 0.08).alphaF(), 0.08, 0.005);
    EXPECT_EQ(DesignTokens::withOpacity(DesignTokens::accent(), 1.0), DesignTokens::accent());
}

TEST(DesignTokensTest, TheQuickEaseOutLastsAHundredAndFortyMilliseconds) {
    // count() drops the unit, so 140 means milliseconds only as long as the duration is declared
    // in them.
    EXPECT_EQ(DesignTokens::quickEaseOut.duration.count(), 140);
    EXPECT_EQ(DesignTokens::quickEaseOut.curve, QEasingCurve::OutCubic);
}

}  // namespace
}  // namespace vellowstrand
