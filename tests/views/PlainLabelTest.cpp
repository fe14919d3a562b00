#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QAbstractScrollArea>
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

// The transcript's rows lie in a scroll area's viewport, whose base role would otherwise hand its
// labels the palette's Text colour: an orange "Truncated" would come out black.
TEST(PlainLabelTest, ALabelInsideAScrollAreaKeepsItsColour) {
    const QColor orange(230, 126, 0);
    QAbstractScrollArea area;
    auto* content = new QWidget(area.viewport());
    auto* column = new QVBoxLayout(content);
    QFont font;
    font.setPixelSize(20);
    font.setWeight(QFont::Bold);
    QLabel* label = makePlainLabel(QStringLiteral("<b>Truncated</b>"), font, orange, content);
    column->addWidget(label);
    area.resize(300, 120);
    content->resize(280, 100);
    area.show();
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_TRUE(hasPixelOf(label->grab().toImage(), orange));
}

}  // namespace
}  // namespace vellowstrand
