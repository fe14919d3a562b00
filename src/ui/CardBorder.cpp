/*
 * Strokes a card's outline; the palette overload only picks the colour and hands over to the
 * other.
 */
#include "ui/CardBorder.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include "ui/DesignTokens.hpp"

namespace vellowstrand {

void paintCardBorder(QPainter& painter, const QRectF& card, const QPalette& palette) {
    paintCardBorder(painter, card, DesignTokens::hairline(palette));
}

void paintCardBorder(QPainter& painter, const QRectF& card, const QColor& stroke) {
    QPen pen(stroke, 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    QPainterPath outline;
    // Half a unit inwards, a 1-wide stroke on a card starting at 0 covers exactly 0 to 1.
    outline.addRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    // Keeps the antialiasing hint from leaking into the caller's later drawing.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.strokePath(outline, pen);
    painter.restore();
}

}  // namespace vellowstrand
