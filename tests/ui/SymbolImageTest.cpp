/*
 * Draws a SymbolImage into pixels and compares single points with the colours the palette should
 * give. One test goes through a PaintedView widget and grab, the other calls paint directly on a
 * transparent image, so that the alpha of the default tint can be read too.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "ui/SymbolImage.hpp"

namespace vellowstrand {
namespace {

QPalette paletteWithWindow(QColor window) {
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    // The text colour contrasts with the window: 236 grey has a lightness of 236 and gets dark
    // text, (50, 50, 52) has 51 and gets light text.
    palette.setColor(QPalette::WindowText, window.lightness() < 128 ? QColor(235, 235, 235) : QColor(20, 20, 20));
    return palette;
}

// "minus" is a bar across the middle: its centre is covered, its corner shows the window behind.
TEST(SymbolImageTest, TheSymbolTakesItsTintFromThePaletteItIsDrawnWith) {
    PaintedView<SymbolImage> symbol(SymbolImage{QStringLiteral("minus"), 24, DesignTokens::red});
    symbol.resize(symbol.sizeHint());
    ASSERT_EQ(symbol.size(), QSize(24, 24));
    EXPECT_EQ(symbol.accessibleName(), QString());
    // The same widget takes both palettes in turn, so a tint kept from the first would fail on the
    // second.
    for (const QColor window : {QColor(236, 236, 236), QColor(50, 50, 52)}) {
        const QPalette palette = paletteWithWindow(window);
        symbol.setPalette(palette);
        const QImage image = symbol.grab().toImage();
        EXPECT_EQ(image.pixelColor(12, 12).rgb(), DesignTokens::red(palette).rgb()) << window.name().toStdString();
        EXPECT_EQ(image.pixelColor(1, 1).rgb(), window.rgb()) << window.name().toStdString();
    }
}

TEST(SymbolImageTest, WithoutATintTheSymbolIsSecondaryText) {
    const SymbolImage symbol{QStringLiteral("minus"), 24};
    const QPalette palette = paletteWithWindow(QColor(236, 236, 236));
    QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const QLocale locale;
    symbol.paint(painter, QRectF(0, 0, 24, 24), PaintContext{palette, locale});
    painter.end();
    const QColor centre = image.pixelColor(12, 12);
    EXPECT_EQ(centre.rgb(), DesignTokens::secondaryLabel(palette).rgb());
    // Eight-bit alpha moves in steps of 1/255, about 0.004, so an exact comparison could fail on
    // rounding alone.
    EXPECT_NEAR(centre.alphaF(), DesignTokens::secondaryLabel(palette).alphaF(), 0.01);
}

}  // namespace
}  // namespace vellowstrand
