#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QString>

#include "store/DomainTypes.hpp"

class QPainter;
class QPalette;

namespace vellowstrand {

// Draws the few named symbols the transcript uses, as simple line art in one colour. A stand-in
// until the shared symbol artwork arrives; unknown names draw nothing.
void paintSymbol(QPainter& painter, const QString& name, const QRectF& rect, const QColor& colour);

// The symbol as an icon of `size` logical pixels, sharp on screens of scale 1 and 2.
QIcon symbolIcon(const QString& name, const QColor& colour, int size);

// The agent's mark: its initial in a bordered square on the surface colour.
void paintAgentMark(QPainter& painter, const QRectF& rect, SourceKind source, const QPalette& palette);

}  // namespace vellowstrand
