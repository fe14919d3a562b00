#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

#include "store/DomainTypes.hpp"

class QPainter;
class QPalette;

namespace vellowstrand {

// Draws the few named symbols the transcript uses, as simple line art in one colour. A stand-in
// until the shared symbol artwork arrives; unknown names draw nothing.
void paintSymbol(QPainter& painter, const QString& name, const QRectF& rect, const QColor& colour);

// The agent's mark: its initial in a bordered square on the surface colour.
void paintAgentMark(QPainter& painter, const QRectF& rect, SourceKind source, const QPalette& palette);

}  // namespace vellowstrand
