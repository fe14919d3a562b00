#pragma once

#include <QColor>
#include <QPalette>
#include <QRectF>

class QPainter;

namespace vellowstrand {

// The border of a card: a rounded rectangle of radius 4 stroked with the hairline colour, one
// pixel wide. The stroke lies just inside `card`, where a widget can draw it whole and sharp.
void paintCardBorder(QPainter& painter, const QRectF& card, const QPalette& palette);
// The same border in another colour (the accent of a highlighted card, the red of a failed one).
void paintCardBorder(QPainter& painter, const QRectF& card, const QColor& stroke);

}  // namespace vellowstrand
