/*
 * Checks that the picture names used by the interface resolve to valid SVG resources and that
 * painting one fills its shape with a given colour on a transparent ground. The names are compared
 * with Artwork from both sides: each must be contained in it, and the totals must agree, so a
 * template added on one side alone fails. The painting tests share a helper that renders into a
 * small image, whose pixels are then read back. The last test covers the application icon, which
 * carries colours of its own.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include "ui/Artwork.hpp"

namespace vellowstrand {
namespace {

// The symbols the views name, each with its picture in the resource.
TEST(ArtworkTest, EverySymbolTheViewsUseIsAValidPicture) {
    // Each name stands here once. The comparison of totals below counts entries, so a duplicate
    // could stand in for a template that the list lacks.
    const char* used[] = {
        "AgentClaudeCode", "AgentCodex", "AgentGemini", "AgentOpenCode", "MenuBarIcon",
        "archivebox", "archivebox.fill", "arrow.triangle.2.circlepath", "arrow.up.right", "bolt",
        "bubble.left.and.bubble.right", "checkmark", "checkmark.circle.fill", "chevron.backward",
        "chevron.left.forwardslash.chevron.right", "chevron.right", "clock", "cursorarrow.rays",
        "doc.text.magnifyingglass", "exclamationmark", "exclamationmark.triangle",
        "exclamationmark.triangle.fill", "gearshape", "hammer", "magnifyingglass", "minus",
        "photo.badge.exclamationmark", "questionmark.bubble", "square.and.pencil", "terminal", "trash",
        "wrench.and.screwdriver", "xmark.circle.fill",
    };
    for (const char* name : used) {
        EXPECT_TRUE(Artwork::contains(QString::fromLatin1(name))) << name;
    }
    for (const QString& name : Artwork::templateNames()) {
        QSvgRenderer renderer(Artwork::resourcePath(name));
        EXPECT_TRUE(renderer.isValid()) << name.toStdString();
    }
    EXPECT_EQ(Artwork::templateNames().size(), static_cast<qsizetype>(std::size(used)));
}

QImage painted(const QString& name, const QColor& colour) {
    QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory; without this fill the pixels outside the shape
    // would be arbitrary and the transparency checks meaningless.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    Artwork::paint(painter, name, QRectF(0, 0, 24, 24), colour);
    return image;
}

// Only the shape of a template counts: every pixel it covers has the colour it is drawn in.
TEST(ArtworkTest, ATemplateIsFilledWithTheColourItIsDrawnIn) {
    for (const QColor& colour : {QColor(200, 30, 40), QColor(20, 120, 220)}) {
        const QImage image = painted(QStringLiteral("minus"), colour);
        int covered = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Only fully opaque pixels are compared. Pixels on a smoothed edge are partly
                // transparent, and premultiplied storage rounds their colour, so they need not
                // equal the requested one exactly.
                if (pixel.alpha() == 255) {
                    EXPECT_EQ(pixel, colour);
                    ++covered;
                }
            }
        }
        // Keeps the loop from passing on an empty picture: more than 20 of the 576 pixels must
        // have been compared.
        EXPECT_GT(covered, 20);
        EXPECT_EQ(image.pixelColor(12, 2).alpha(), 0) << "outside the bar";
    }
}

TEST(ArtworkTest, AnUnknownNameDrawsNothing) {
    const QImage image = painted(QStringLiteral("no.such.symbol"), Qt::black);
    // Same size and format as the painted image, so the comparison comes down to the pixels.
    QImage empty(image.size(), image.format());
    empty.fill(Qt::transparent);
    EXPECT_EQ(image, empty);
}

TEST(ArtworkTest, TheApplicationIconComesInTheSizesOfTheDesktop) {
    const QIcon icon = Artwork::applicationIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.pixmap(256, 256).size(), QSize(256, 256));
    // The icon has its own colours, not a template's single one.
    const QImage image = icon.pixmap(64, 64).toImage();
    EXPECT_NE(image.pixelColor(32, 8), image.pixelColor(32, 40));
}

}  // namespace
}  // namespace vellowstrand
