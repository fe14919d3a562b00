/*
 * Lays out and paints an agent icon with an optional name beside it. Measuring and painting take
 * the same font, text and spacing, so a frame of the hinted size has room for what is drawn.
 */
#include "ui/SourceBadge.hpp"

#include <QFontMetricsF>

#include <algorithm>

#include "ui/AgentIcon.hpp"
#include "ui/DesignFonts.hpp"
#include "ui/DesignTokens.hpp"
#include "ui/SourcePresentation.hpp"

namespace vellowstrand {

QFont SourceBadge::font() {
    QFont font = DesignFonts::monospaced(10, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    return font;
}

QString SourceBadge::text() const { return showName ? SourcePresentation::badgeText(source) : QString(); }

QSizeF SourceBadge::sizeHint(const QLocale&) const {
    const QFontMetricsF metrics(font());
    // The gap belongs to the text: without a name the badge is 12 wide, with a name 40 wide it is
    // 12 + 7 + 40 = 59.
    const double textWidth = showName ? spacing + metrics.horizontalAdvance(text()) : 0;
    return {iconSize + textWidth, std::max(iconSize, metrics.height())};
}

QString SourceBadge::accessibleName() const { return SourcePresentation::name(source); }

void SourceBadge::paint(QPainter& painter, const QRectF& frame, const PaintContext& context) const {
    const QColor colour = DesignTokens::secondaryLabel(context.palette);
    const QRectF iconFrame(frame.left(), frame.top(), iconSize, frame.height());
    AgentIcon{source, iconSize, colour}.paint(painter, iconFrame, context);
    if (!showName) {
        return;
    }
    painter.setFont(font());
    painter.setPen(colour);
    // Starts 12 + 7 = 19 from the left edge and takes the rest of the frame.
    const QRectF textFrame = frame.adjusted(iconSize + spacing, 0, 0, 0);
    painter.drawText(textFrame, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

}  // namespace vellowstrand
