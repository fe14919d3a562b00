/*
 * Checks the slim scroll bar from its geometry up to its place in real widgets. subtleKnobPart()
 * works out which stretch of the bar stands for the visible content, and subtleKnobRect() fits the
 * drawn knob inside such a stretch. installSubtleScrollIndicator() then swaps the bar into a
 * scroll area and reports whether it changed anything. The geometry is tested with plain
 * rectangles, the installation with widgets that have been laid out.
 */
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QScrollArea>

#include "ui/SubtleVerticalScroller.hpp"

namespace vellowstrand {
namespace {

// The knob is centred across its part: a part 11 wide at x = 100 gives a width of 5 and a left
// edge of 103. In a part narrower than 3 the knob keeps its minimum and sticks out evenly, hence
// -0.5. Its height is the part's less 4. A part with no width or no height has no knob.
TEST(SubtleVerticalScrollerTest, TheKnobInsideItsPart) {
    const struct {
        QRectF part;
        std::optional<QRectF> knob;
    } cases[] = {
        {QRectF(0, 0, 15, 100), QRectF(5, 2, 5, 96)},
        // Between 3 and 5 wide, the part's width less 6.
        {QRectF(0, 0, 7, 100), QRectF(2, 2, 3, 96)},
        {QRectF(0, 0, 10, 100), QRectF(3, 2, 4, 96)},
        {QRectF(0, 0, 2, 100), QRectF(-0.5, 2, 3, 96)},
        // At least 4 high, starting 2 from the part's top.
        {QRectF(0, 0, 15, 6), QRectF(5, 2, 5, 4)},
        {QRectF(0, 0, 15, 7), QRectF(5, 2, 5, 4)},
        {QRectF(0, 0, 15, 9), QRectF(5, 2, 5, 5)},
        {QRectF(100, 40, 11, 50), QRectF(103, 42, 5, 46)},
        {QRectF(0, 0, 0, 100), std::nullopt},
        {QRectF(0, 0, 15, 0), std::nullopt},
        {QRectF(0, 0, -3, 10), std::nullopt},
    };
    for (const auto& [part, knob] : cases) {
        EXPECT_EQ(subtleKnobRect(part), knob) << part.x() << "," << part.y() << " " << part.width() << "x" << part.height();
    }
}

// The length is the bar's times pageStep / (maximum - minimum + pageStep): 200 * 100 / 200 = 100.
// The value then shares out the space left over, so 50 of 100 moves it by 50. At the minimum
// length of 20 the space left is 180, which is where the last value puts it. An empty range gives
// an empty rectangle.
TEST(SubtleVerticalScrollerTest, TheKnobPartShowsTheVisibleShareAtItsValue) {
    const QRect bar(0, 0, 11, 200);
    const struct {
        const char* name;
        int minimum, maximum, pageStep, value;
        QRect expected;
    } cases[] = {
        {"half the content shown, at the top", 0, 100, 100, 0, QRect(0, 0, 11, 100)},
        {"half shown, at the end", 0, 100, 100, 100, QRect(0, 100, 11, 100)},
        {"half shown, half way", 0, 100, 100, 50, QRect(0, 50, 11, 100)},
        {"a tiny share keeps the minimum length", 0, 100000, 10, 0, QRect(0, 0, 11, 20)},
        {"a tiny share at the end", 0, 100000, 10, 100000, QRect(0, 180, 11, 20)},
        {"nothing to scroll", 0, 0, 100, 0, QRect()},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(subtleKnobPart(bar, test.minimum, test.maximum, test.pageStep, test.value), test.expected)
            << test.name;
    }
    // The offset counts from the bar's own top: 30 + 100 = 130.
    EXPECT_EQ(subtleKnobPart(QRect(0, 30, 11, 200), 0, 100, 100, 100), QRect(0, 130, 11, 100));
}

TEST(SubtleVerticalScrollerTest, InstallingOnceReplacesTheBarAndKeepsItsPosition) {
    QPlainTextEdit edit;
    edit.resize(300, 200);
    QStringList lines;
    for (int line = 0; line < 200; ++line) {
        lines << QStringLiteral("line %1").arg(line);
    }
    edit.setPlainText(lines.join(QLatin1Char('\n')));
    edit.show();
    // setValue() clamps to the bar's range, so the text is set and the widget shown first; before
    // that, 40 might not be reachable.
    edit.verticalScrollBar()->setValue(40);

    EXPECT_TRUE(installSubtleScrollIndicator(edit));
    // The bar is fetched again because installing replaces the object that verticalScrollBar()
    // returned before.
    auto* slim = qobject_cast<SubtleVerticalScroller*>(edit.verticalScrollBar());
    ASSERT_NE(slim, nullptr);
    EXPECT_EQ(slim->value(), 40);
    EXPECT_GT(slim->maximum(), 40);

    // A second call reports that nothing changed and keeps the same object, so pointers to the bar
    // stay valid.
    EXPECT_FALSE(installSubtleScrollIndicator(edit));
    EXPECT_EQ(edit.verticalScrollBar(), slim);
}

TEST(SubtleVerticalScrollerTest, AnAreaThatNeverScrollsVerticallyIsLeftAlone) {
    QScrollArea area;
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QScrollBar* standard = area.verticalScrollBar();
    EXPECT_FALSE(installSubtleScrollIndicator(area));
    EXPECT_EQ(area.verticalScrollBar(), standard);
}

// The slim bar lies over the content's edge, so the content keeps the area's whole width.
TEST(SubtleVerticalScrollerTest, TheSlimBarOverlaysTheContent) {
    QScrollArea area;
    area.setFrameShape(QFrame::NoFrame);
    // setWidget() hands ownership to the scroll area, which deletes the content.
    auto* content = new QWidget;
    content->setMinimumSize(100, 2000);
    area.setWidget(content);
    area.resize(300, 200);
    installSubtleScrollIndicator(area);
    area.show();
    // Without a visible bar the full viewport width would prove nothing about overlaying, so the
    // test stops here if it is hidden.
    ASSERT_TRUE(area.verticalScrollBar()->isVisible());
    EXPECT_EQ(area.viewport()->width(), 300);
    EXPECT_EQ(area.verticalScrollBar()->width(), SubtleVerticalScroller::extent);
}

}  // namespace
}  // namespace vellowstrand
