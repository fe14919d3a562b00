#pragma once

#include <QPalette>
#include <QRectF>

class QPainter;

namespace vellowstrand {

// The border of a card: a rounded rectangle of radius 4 stroked with the hairline colour, one
// pixel wide. The stroke lies just inside `card`, where a widget can draw it whole and sharp.
void paintCardBorder(QPainter& painter, const QRectF& card, const QPalette& palette);

}  // namespace vellowstrand
