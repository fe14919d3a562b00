/*
 * Draws a source's icon on a bordered tile by layering the surface, the border and an AgentIcon.
 */
#include "ui/AgentMark.hpp"

#include "ui/AgentIcon.hpp"
#include "ui/CardBorder.hpp"
#include "ui/DesignTokens.hpp"
#include "ui/SourcePresentation.hpp"

namespace vellowstrand {

QString AgentMark::accessibleName() const { return SourcePresentation::name(source); }

void AgentMark::paint(QPainter& painter, const QRectF& frame, const PaintContext& context) const {
    const QRectF square = centredSquare(frame, size);
    // The fill comes first because it would hide the border and the icon.
    painter.fillRect(square, DesignTokens::surface(context.palette));
    paintCardBorder(painter, square, context.palette);
    // The icon centres itself in the same square, at its own size.
    const AgentIcon icon{source, SourcePresentation::agentMarkIconSize(size), DesignTokens::label(context.palette)};
    icon.paint(painter, square, context);
}

}  // namespace vellowstrand
