/*
 * Hands the symbol's name to the artwork painter, taking its colour from the context's palette at
 * each paint.
 */
#include "ui/SymbolImage.hpp"

#include "ui/AgentIcon.hpp"
#include "ui/Artwork.hpp"

namespace vellowstrand {

void SymbolImage::paint(QPainter& painter, const QRectF& frame, const PaintContext& context) const {
    Artwork::paint(painter, name, centredSquare(frame, size), tint(context.palette));
}

}  // namespace vellowstrand
