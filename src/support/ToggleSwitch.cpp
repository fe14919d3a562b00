/*
 * Paints a two-state button from its checked, enabled and focus state, while QAbstractButton
 * handles the clicks and keys.
 */
#include "support/ToggleSwitch.hpp"

#include <QPainter>

#include "ui/DesignTokens.hpp"

namespace vellowstrand {

ToggleSwitch::ToggleSwitch(const QString& accessibleName, QWidget* parent) : QAbstractButton(parent) {
    // Without this the button would never hold a checked state, and the knob would stay on the
    // left.
    setCheckable(true);
    setAccessibleName(accessibleName);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colours = palette();
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = track.height() / 2;
    QColor fill = isChecked() ? DesignTokens::accent() : DesignTokens::tertiaryLabel(colours);
    // Halving the alpha dims either fill, so a disabled switch still shows whether it is on.
    if (!isEnabled()) {
        fill.setAlphaF(fill.alphaF() * 0.5f);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);
    const double inset = 2;
    // At 36 by 20 the track is 35 by 19 and the knob 15 wide, at x 2.5 when off and 18.5 when on.
    const double knobSize = track.height() - 2 * inset;
    const double knobX = isChecked() ? track.right() - inset - knobSize : track.left() + inset;
    painter.setBrush(QColor(Qt::white));
    painter.drawEllipse(QRectF(knobX, track.top() + inset, knobSize, knobSize));
    // Drawn last with no brush, since a filled shape would cover the knob.
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(colours.color(QPalette::Highlight), 1.5));
        painter.drawRoundedRect(track, radius, radius);
    }
}

}  // namespace vellowstrand
