#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

#include "store/DomainTypes.hpp"

class QPainter;

namespace vellowstrand {

// The few symbols the search window shows, drawn as paths of our own so that no icon theme is
// needed (the offscreen platform and bare X servers have none).
enum class Symbol { magnifyingGlass, archiveBox, archiveBoxFill, xmarkCircleFill, chevronBackward, exclamationTriangle };

void paintSymbol(QPainter& painter, Symbol symbol, const QRectF& rect, const QColor& colour);
QIcon symbolIcon(Symbol symbol, const QColor& colour, int size);

// The round mark of an agent: its colour and initial.
void paintAgentMark(QPainter& painter, const QRectF& rect, SourceKind source);

}  // namespace vellowstrand
