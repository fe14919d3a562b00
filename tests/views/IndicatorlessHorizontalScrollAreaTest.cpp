/*
 * Checks a strip that scrolls sideways without bars, first as plain arithmetic in
 * scrolledHorizontalOffset, then as a live widget given wheel events, commands and chips to bring
 * into view. ChipStrip::build fills the content, hands it to the strip, shows it and processes
 * events, so it has to run before a test reads a width or an offset. Expected widths come from
 * chipsWidth, which counts on chips 60 wide and 18 apart.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>

#include "views/IndicatorlessHorizontalScrollArea.hpp"

namespace vellowstrand {
namespace {

TEST(IndicatorlessHorizontalScrollAreaTest, OffsetStaysBetweenTheEnds) {
    struct Case {
        double offset, delta, document, visible, expected;
    };
    // The largest offset is document less visible, here 300 - 200 = 100, so 90 + 30 stops at 100.
    // With a document of 150 in 200 that difference is negative, and the offset has to be 0 rather
    // than -50.
    const Case cases[] = {
        {0, 30, 300, 200, 30},    {90, 30, 300, 200, 100},  {20, -30, 300, 200, 0},
        {0, 0, 300, 200, 0},      {50, 10, 150, 200, 0},    {100, 0.5, 300, 200, 100},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(scrolledHorizontalOffset(c.offset, c.delta, c.document, c.visible), c.expected)
            << c.offset << " + " << c.delta;
    }
}

class ChipStrip : public ::testing::Test {
protected:
    // A row of `count` fixed-width chips in a strip of `width`.
    void build(int count, int width, HorizontalScrollCommand command = {}) {
        strip = std::make_unique<IndicatorlessHorizontalScrollArea>(command);
        content = new QWidget;
        auto* layout = new QHBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(18);
        for (int index = 0; index < count; ++index) {
            auto* chip = new QPushButton(QStringLiteral("Chip"), content);
            chip->setFixedSize(60, 20);
            layout->addWidget(chip);
            chips.push_back(chip);
        }
        strip->setContent(content);
        strip->resize(width, 28);
        strip->show();
        // The layout and the show event are handled here; without this the tests could read sizes
        // from before the chips were laid out.
        QApplication::processEvents();
    }

    // One gap fewer than chips: five give 5 * 60 + 4 * 18 = 372, two give 120 + 18 = 138.
    int chipsWidth() const { return static_cast<int>(chips.size()) * 60 + (static_cast<int>(chips.size()) - 1) * 18; }

    std::unique_ptr<IndicatorlessHorizontalScrollArea> strip;
    QWidget* content = nullptr;
    std::vector<QPushButton*> chips;
};

TEST_F(ChipStrip, NarrowChipsSitAtTheLeadingEdgeWithNothingToScroll) {
    build(2, 300);
    EXPECT_EQ(content->width(), chipsWidth());
    EXPECT_EQ(content->x(), 0);
    EXPECT_GE(content->height(), strip->viewport()->height()) << "never lower than the strip";
    EXPECT_EQ(strip->horizontalScrollBar()->maximum(), 0);
    // 138 pixels of chips in a strip of 300 leave no range, so a delta of 50 must move nothing.
    strip->apply({1, 50});
    EXPECT_EQ(strip->horizontalOffset(), 0);
}

TEST_F(ChipStrip, WideChipsKeepTheirWidthAndScrollByGestureWithoutBars) {
    build(5, 200);
    EXPECT_EQ(content->width(), chipsWidth());
    EXPECT_FALSE(strip->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(strip->verticalScrollBar()->isVisible());

    // A horizontal swipe to the left moves the chips.
    QWheelEvent swipe(QPointF(100, 14), strip->viewport()->mapToGlobal(QPointF(100, 14)), QPoint(-40, 0),
                      QPoint(-120, 0), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(strip->viewport(), &swipe);
    EXPECT_GT(strip->horizontalOffset(), 0);
    EXPECT_FALSE(strip->horizontalScrollBar()->isVisible());
}

// A plain mouse has only a vertical wheel: every wheel moves the strip sideways, and back.
TEST_F(ChipStrip, EveryWheelMovesTheStripSideways) {
    struct Case {
        const char* name;
        QPoint angle;
        Qt::KeyboardModifiers modifiers;
    };
    const Case cases[] = {
        {"vertical wheel", QPoint(0, -120), Qt::NoModifier},
        {"vertical wheel with Shift", QPoint(0, -120), Qt::ShiftModifier},
        {"horizontal wheel", QPoint(-120, 0), Qt::NoModifier},
    };
    for (const Case& c : cases) {
        build(5, 200);
        // The first turn leaves the start, the second has the opposite angle and must end exactly
        // at 0 again. The pixel delta is empty, as with a plain mouse, so only the angle can move
        // the strip.
        for (const int sign : {1, -1}) {
            QWheelEvent wheel(QPointF(100, 14), strip->viewport()->mapToGlobal(QPointF(100, 14)), QPoint(),
                              c.angle * sign, Qt::NoButton, c.modifiers, Qt::NoScrollPhase, false);
            QApplication::sendEvent(strip->viewport(), &wheel);
            if (sign > 0) {
                EXPECT_GT(strip->horizontalOffset(), 0) << c.name;
            } else {
                EXPECT_EQ(strip->horizontalOffset(), 0) << c.name << " turned back";
            }
        }
        // build appends to chips and replaces the strip, so without this the next round would keep
        // pointers to chips of the strip before it.
        chips.clear();
    }
}

TEST_F(ChipStrip, AChipScrolledToIsWhollyInView) {
    build(5, 200);
    // Far end first, then back to the start, then the middle, so that the strip has to move in
    // both directions.
    for (const int index : {4, 0, 2}) {
        strip->scrollToShow(chips[static_cast<size_t>(index)]);
        const QRect shown(chips[static_cast<size_t>(index)]->mapTo(strip->viewport(), QPoint(0, 0)), QSize(60, 20));
        EXPECT_TRUE(strip->viewport()->rect().contains(shown)) << index;
    }
}

TEST_F(ChipStrip, ContentChangesAreMeasuredAgain) {
    build(2, 400);
    chips[0]->setFixedSize(100, 20);
    QApplication::processEvents();
    // chipsWidth still counts the first chip as 60 wide; it is now 100, hence the 40 more: 138 +
    // 40 = 178.
    EXPECT_EQ(content->width(), chipsWidth() + 40);
}

TEST_F(ChipStrip, ACommandScrollsOnceAndOnlyWhenItsSequenceIsNew) {
    build(5, 200, HorizontalScrollCommand{7, 40});
    strip->apply({7, 40});
    EXPECT_EQ(strip->horizontalOffset(), 0) << "the command present at creation is never applied";
    strip->apply({8, 40});
    EXPECT_EQ(strip->horizontalOffset(), 40);
    strip->apply({8, 90});
    EXPECT_EQ(strip->horizontalOffset(), 40) << "a changed delta alone is ignored";
    strip->apply({9, 10000});
    // A delta far past the end stops where the last chip meets the strip's edge: 372 less the
    // viewport's width.
    EXPECT_EQ(strip->horizontalOffset(), chipsWidth() - strip->viewport()->width());
    strip->apply({10, -10000});
    EXPECT_EQ(strip->horizontalOffset(), 0);
}

}  // namespace
}  // namespace vellowstrand
