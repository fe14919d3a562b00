/*
 * Builds the small source views as plain values and checks what they announce, how much room they
 * ask for and what they paint. Sizes and badge text are asked of the value itself, while
 * accessible names and pixels need it wrapped in a PaintedView, which makes it a widget. The
 * palette test is the one that paints, and it does so without showing a window.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "ui/AgentIcon.hpp"
#include "ui/AgentMark.hpp"
#include "ui/QuietStatistic.hpp"
#include "ui/SourceBadge.hpp"
#include "ui/SourceStatusRow.hpp"

namespace vellowstrand {
namespace {

// The view type is deduced from the argument. The widget is a temporary that ends with the
// statement, and the name is returned by value, so it outlives the widget.
template <typename View>
QString accessibleNameOf(View value) {
    return PaintedView<View>(std::move(value)).accessibleName();
}

TEST(SourceViewsTest, WhatEachViewAnnounces) {
    // Carries a detail text on purpose: the status row's expected name leaves it out.
    const SourceOverview overview{SourceKind::codex, SourceIndexState::ready, 1500, std::string("detail")};
    const struct {
        const char* view;
        QString name;
        const char* expected;
    } cases[] = {
        {"icon (decorative)", accessibleNameOf(AgentIcon{SourceKind::codex, 16, std::nullopt}), ""},
        {"mark", accessibleNameOf(AgentMark{SourceKind::geminiCLI, 28}), "Gemini CLI"},
        {"badge", accessibleNameOf(SourceBadge{SourceKind::claudeCode, true}), "Claude Code"},
        {"badge without its name", accessibleNameOf(SourceBadge{SourceKind::claudeCode, false}), "Claude Code"},
        {"status row", accessibleNameOf(SourceStatusRow{overview}), "Codex, Ready, 1500 sessions"},
        {"statistic", accessibleNameOf(QuietStatistic{QStringLiteral("Sessions"), 1500}), "1500 Sessions"},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(test.name, test.expected) << test.view;
    }
}

TEST(SourceViewsTest, ABadgeWithoutItsNameIsTheIconAlone) {
    const SourceBadge named{SourceKind::openCode, true};
    const SourceBadge bare{SourceKind::openCode, false};
    EXPECT_EQ(named.text(), "OPENCODE");
    EXPECT_EQ(bare.text(), "");
    const QLocale locale;
    // Exactly the icon's width: without text the spacing has to go as well.
    EXPECT_EQ(bare.sizeHint(locale).width(), SourceBadge::iconSize);
    // The text's width depends on the font, so this asks only for more than icon and spacing
    // together.
    EXPECT_GT(named.sizeHint(locale).width(), SourceBadge::iconSize + SourceBadge::spacing);
}

TEST(SourceViewsTest, AStatusRowLeavesRoomForItsFixedColumnsAndIsAtLeast38High) {
    const QLocale locale;
    for (const SourceKind source : agentSourceKinds) {
        const QSizeF size = SourceStatusRow{{source, SourceIndexState::ready, 0, std::nullopt}}.sizeHint(locale);
        EXPECT_GE(size.height(), 38);
        // The fixed columns and gaps add up to 211. The row must be wider than that, or nothing
        // would be left for the source's name.
        EXPECT_GT(size.width(), 28 + 10 + 10 + 8 + 10 + 105 + 10 + 30);
    }
}

// The same widget, given a dark palette, draws its surface dark without being rebuilt.
TEST(SourceViewsTest, AViewRedrawsInTheColoursOfANewPalette) {
    PaintedView<AgentMark> mark(AgentMark{SourceKind::codex, 40});
    mark.resize(mark.sizeHint());
    ASSERT_EQ(mark.size(), QSize(40, 40));
    // A mark of 40 has an icon of 20, so with the icon in the middle, x = 5 lies in the margin to
    // its left. Half way down keeps the point clear of the corners.
    const QPoint besideTheIcon(5, 20);

    // Starts from the widget's own palette and changes Base alone, so a different pixel can only
    // come from that colour.
    QPalette light = mark.palette();
    light.setColor(QPalette::Base, QColor(255, 255, 255));
    mark.setPalette(light);
    // grab() renders the widget into a pixmap even though it was never shown.
    EXPECT_EQ(mark.grab().toImage().pixelColor(besideTheIcon), QColor(255, 255, 255));

    QPalette dark = light;
    dark.setColor(QPalette::Base, QColor(30, 30, 31));
    mark.setPalette(dark);
    EXPECT_EQ(mark.grab().toImage().pixelColor(besideTheIcon), QColor(30, 30, 31));
}

}  // namespace
}  // namespace vellowstrand
