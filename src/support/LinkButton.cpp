/*
 * Draws a push button as bare coloured text, leaving clicks and keyboard handling to QPushButton.
 */
#include "support/LinkButton.hpp"

#include <QPainter>

#include "ui/DesignTokens.hpp"

namespace vellowstrand {

LinkButton::LinkButton(const QString& text, const QFont& font, QWidget* parent) : QPushButton(text, parent) {
    setFont(font);
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    // Otherwise Enter in a dialog could press the link as its default button.
    setAutoDefault(false);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize LinkButton::sizeHint() const {
    const QSize text = fontMetrics().size(Qt::TextSingleLine, this->text());
    // The size policy is fixed, so a layout uses this hint as the size: text of 80 by 16 gets 82
    // by 18.
    return {text.width() + 2, text.height() + 2};
}

void LinkButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor colour = DesignTokens::accentForeground(palette());
    if (!isEnabled()) {
        colour = DesignTokens::tertiaryLabel(palette());
    } else if (isDown()) {
        colour.setAlphaF(0.6f);
    }
    painter.setPen(colour);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        // A one-pixel outline extends a pixel beyond the given width and height, so the rectangle
        // shrinks by one to stay inside the widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

}  // namespace vellowstrand
