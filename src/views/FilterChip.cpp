/*
 * Draws a checkable text button whose checked state picks the font weight, the text colour and an
 * accent bar along the bottom. Measuring and painting both take their font from chipFont(), so the
 * text is drawn in the weight its width was measured in.
 */
#include "views/FilterChip.hpp"

#include <QPainter>

#include "ui/DesignFonts.hpp"
#include "ui/DesignTokens.hpp"

namespace vellowstrand {

FilterChip::FilterChip(const QString& title, QWidget* parent) : QAbstractButton(parent) {
    setText(title);
    setCheckable(true);
    setAccessibleName(QStringLiteral("Filter by ") + title);
    // Reached by Tab; a click leaves the keyboard focus in the search field.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

QFont FilterChip::chipFont() const { return DesignFonts::caption(isChecked() ? QFont::DemiBold : QFont::Normal); }

QSize FilterChip::sizeHint() const {
    const QFontMetrics metrics(chipFont());
    // The inset counts above and below: a font 14 high gives 14 + 2 * 6 = 26, and the underline
    // lies within the lower inset.
    return QSize(metrics.horizontalAdvance(text()), metrics.height() + 2 * verticalInset);
}

void FilterChip::checkStateSet() {
    // The weight changes the width: the strip measures the chips again.
    updateGeometry();
    update();
}

void FilterChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(chipFont());
    painter.setPen(isChecked() ? DesignTokens::label(palette()) : DesignTokens::secondaryLabel(palette()));
    painter.drawText(rect(), Qt::AlignCenter, text());
    if (isChecked()) {
        painter.fillRect(QRect(0, height() - underline, width(), underline), DesignTokens::accent());
    }
    // Painted after the accent bar: on a checked chip it covers the lower of the bar's two rows.
    if (hasFocus()) {
        painter.fillRect(QRect(0, height() - 1, width(), 1), DesignTokens::secondaryLabel(palette()));
    }
}

}  // namespace vellowstrand
