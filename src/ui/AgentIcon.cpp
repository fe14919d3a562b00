/*
 * Draws a source's template picture, tinted, in a square centred in whatever frame it is given.
 */
#include "ui/AgentIcon.hpp"

#include "ui/Artwork.hpp"
#include "ui/DesignTokens.hpp"
#include "ui/SourcePresentation.hpp"

namespace vellowstrand {

// A 40 by 20 frame and size 16 give a square at (12, 2); a frame smaller than the size is overrun
// evenly.
QRectF centredSquare(const QRectF& frame, double size) {
    QRectF square(0, 0, size, size);
    square.moveCenter(frame.center());
    return square;
}

void AgentIcon::paint(QPainter& painter, const QRectF& frame, const PaintContext& context) const {
    Artwork::paint(painter, SourcePresentation::iconName(source), centredSquare(frame, size),
                   color.value_or(DesignTokens::secondaryLabel(context.palette)));
}

}  // namespace vellowstrand
