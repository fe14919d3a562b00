/*
 * Measures and draws a number above its caption. The size hint and the painting work out the
 * block's height in the same way, from the two fonts' metrics and the spacing, so a change to the
 * layout has to be made in both. The accessible name is built from the raw value, not from the
 * compact text.
 */
#include "ui/QuietStatistic.hpp"

#include <QFontMetricsF>

#include <algorithm>

#include "ui/CompactNumber.hpp"
#include "ui/DesignFonts.hpp"
#include "ui/DesignTokens.hpp"
#include "ui/SourcePresentation.hpp"

namespace vellowstrand {

QFont QuietStatistic::valueFont() { return DesignFonts::serif(21, QFont::DemiBold); }

QFont QuietStatistic::titleFont() { return DesignFonts::caption2(); }

QSizeF QuietStatistic::sizeHint(const QLocale& locale) const {
    const QFontMetricsF valueMetrics(valueFont());
    const QFontMetricsF titleMetrics(titleFont());
    // The wider line sets the width, with the title at full length.
    return {std::max(valueMetrics.horizontalAdvance(compactNumber(value, locale)), titleMetrics.horizontalAdvance(title)),
            valueMetrics.height() + spacing + titleMetrics.height()};
}

QString QuietStatistic::accessibleName() const { return SourcePresentation::quietStatisticAccessibleName(title, value); }

void QuietStatistic::paint(QPainter& painter, const QRectF& frame, const PaintContext& context) const {
    const QFontMetricsF valueMetrics(valueFont());
    const QFontMetricsF titleMetrics(titleFont());
    const double height = valueMetrics.height() + spacing + titleMetrics.height();
    // Centres the block vertically: in a frame 60 high, a block of 44 starts 8 below the top. If
    // the frame is lower than the block, the offset is negative and the block passes both edges
    // equally.
    const double top = frame.top() + (frame.height() - height) / 2;
    const QRectF valueFrame(frame.left(), top, frame.width(), valueMetrics.height());
    const QRectF titleFrame(frame.left(), valueFrame.bottom() + spacing, frame.width(), titleMetrics.height());

    painter.setFont(valueFont());
    painter.setPen(DesignTokens::label(context.palette));
    painter.drawText(valueFrame, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine,
                     compactNumber(value, context.locale));
    painter.setFont(titleFont());
    painter.setPen(DesignTokens::secondaryLabel(context.palette));
    // Only the caption is shortened to the frame's width; the number is drawn without an ellipsis,
    // since a cut number would mislead.
    painter.drawText(titleFrame, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine,
                     titleMetrics.elidedText(title, Qt::ElideRight, frame.width()));
}

}  // namespace vellowstrand
