#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QImage>
#include <QLabel>
#include <QVBoxLayout>

#include "views/PlainLabel.hpp"

namespace vellowstrand {
namespace {

bool hasPixelOf(const QImage& image, const QColor& colour) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) == colour) return true;
        }
    }
    return false;
}

QPalette paletteWithWindow(QColor window, QColor text) {
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::Base, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    return palette;
}

// The transcript's rows lie in a scroll area's viewport, whose base role would hand its labels the
// palette's Text colour: an orange "Truncated" would come out in the text colour. And a label built
// in a light palette takes the dark orange when the palette turns dark.
TEST(PlainLabelTest, ALabelInsideAScrollAreaShowsItsTokenColourInEachPalette) {
    QAbstractScrollArea area;
    auto* content = new QWidget(area.viewport());
    auto* column = new QVBoxLayout(content);
    QFont font;
    font.setPixelSize(20);
    font.setWeight(QFont::Bold);
    QLabel* label = makePlainLabel(QStringLiteral("<b>Truncated</b>"), font, DesignTokens::orange, content);
    column->addWidget(label);
    area.resize(300, 120);
    content->resize(280, 100);
    area.show();
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), "<b>Truncated</b>");

    const QPalette light = paletteWithWindow(QColor(236, 236, 236), QColor(20, 20, 20));
    const QPalette dark = paletteWithWindow(QColor(50, 50, 52), QColor(235, 235, 235));
    ASSERT_NE(DesignTokens::orange(light), DesignTokens::orange(dark));
    for (const QPalette& palette : {light, dark}) {
        area.setPalette(palette);
        const QImage image = label->grab().toImage();
        EXPECT_TRUE(hasPixelOf(image, DesignTokens::orange(palette)));
        EXPECT_FALSE(hasPixelOf(image, palette.color(QPalette::Text)));
    }
}

}  // namespace
}  // namespace vellowstrand
