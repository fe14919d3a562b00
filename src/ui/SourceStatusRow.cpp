/*
 * Measures and paints one row of a source list. The fixed columns are placed inwards from both
 * edges: the mark from the left, the count and then the state from the right. The name takes what
 * remains and is elided to fit. The size hint adds up the same constants that the painting
 * subtracts, so the two must be changed together.
 */
#include "ui/SourceStatusRow.hpp"

#include <QFontMetricsF>

#include <algorithm>

#include "ui/AgentMark.hpp"
#include "ui/Artwork.hpp"
#include "ui/CompactNumber.hpp"
#include "ui/DesignFonts.hpp"
#include "ui/DesignTokens.hpp"
#include "ui/SourcePresentation.hpp"

namespace vellowstrand {

namespace {

constexpr double stateSymbolSize = 11;
constexpr double stateSymbolSpacing = 4;

// Left to right: mark, name, at least the minimum gap, state, count, each pair `spacing` apart.
double widthBesideName() {
    using Row = SourceStatusRow;
    // 28 + 10 + 10 + 8 + 10 + 105 + 10 + 30 = 211, the part of the row that the name can't use.
    return Row::markSize + Row::spacing + Row::spacing + Row::minimumGap + Row::spacing + Row::stateWidth +
           Row::spacing + Row::countWidth;
}

}  // namespace

QFont SourceStatusRow::nameFont() { return DesignFonts::system(12, QFont::Medium); }

QFont SourceStatusRow::stateFont() { return DesignFonts::caption(); }

QFont SourceStatusRow::countFont() { return DesignFonts::monospaced(11, QFont::DemiBold); }

QSizeF SourceStatusRow::sizeHint(const QLocale&) const {
    const QFontMetricsF name(nameFont());
    return {widthBesideName() + name.horizontalAdvance(SourcePresentation::name(overview.source)),
            std::max(minimumHeight, name.height())};
}

QString SourceStatusRow::accessibleName() const { return SourcePresentation::statusRowAccessibleName(overview); }

// Leaves the painter with the state's font and pen, so a caller sets its own again before drawing
// more text.
void paintStateLabel(QPainter& painter, SourceIndexState state, const QRectF& frame, const QPalette& palette) {
    const QColor colour = SourcePresentation::stateColor(state, palette);
    const QRectF symbol(frame.left(), frame.center().y() - stateSymbolSize / 2, stateSymbolSize, stateSymbolSize);
    Artwork::paint(painter, SourcePresentation::stateSymbol(state), symbol, colour);
    const QFont font = SourceStatusRow::stateFont();
    // The label starts 11 + 4 = 15 from the left; in the 105 wide state column it has 90 before it
    // is elided.
    const QRectF text = frame.adjusted(stateSymbolSize + stateSymbolSpacing, 0, 0, 0);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(font).elidedText(SourcePresentation::stateLabel(state), Qt::ElideRight,
                                                    text.width()));
}

void SourceStatusRow::paint(QPainter& painter, const QRectF& frame, const PaintContext& context) const {
    const double middle = frame.center().y();
    const QRectF mark(frame.left(), middle - markSize / 2, markSize, markSize);
    AgentMark{overview.source, markSize}.paint(painter, mark, context);

    const QRectF count(frame.right() - countWidth, frame.top(), countWidth, frame.height());
    const QRectF state(count.left() - spacing - stateWidth, frame.top(), stateWidth, frame.height());
    const double nameLeft = mark.right() + spacing;
    // In a row 300 wide that starts at 0, the state starts at 155 and the name at 38, which leaves
    // 155 - 10 - 8 - 10 - 38 = 89, the same as 300 - 211. In a row narrower than 211 the
    // difference is negative, and the lower bound of 0 keeps the rectangle from turning inside
    // out.
    const QRectF name(nameLeft, frame.top(), std::max(0.0, state.left() - spacing - minimumGap - spacing - nameLeft),
                      frame.height());

    painter.setFont(nameFont());
    painter.setPen(DesignTokens::label(context.palette));
    painter.drawText(name, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(nameFont()).elidedText(SourcePresentation::name(overview.source),
                                                          Qt::ElideRight, name.width()));

    paintStateLabel(painter, overview.state, state, context.palette);

    painter.setFont(countFont());
    painter.setPen(DesignTokens::secondaryLabel(context.palette));
    // A count wider than its column (long compact forms of some locales) grows to the left.
    painter.drawText(count.adjusted(-spacing, 0, 0, 0), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                     compactNumber(overview.sessionCount, context.locale));
}

}  // namespace vellowstrand
