#include "ui/CardBorder.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include "ui/DesignTokens.hpp"

namespace vellowstrand {

void paintCardBorder(QPainter& painter, const QRectF& card, const QPalette& palette) {
    QPen pen(DesignTokens::hairline(palette), 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    QPainterPath outline;
    outline.addRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.strokePath(outline, pen);
    painter.restore();
}

}  // namespace vellowstrand
