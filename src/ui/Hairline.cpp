/*
 * Holds the widget at one pixel across the line and lets it expand along it, then fills the whole
 * rectangle with a translucent colour, so the background shows through.
 */
#include "ui/Hairline.hpp"

#include <QPainter>

#include "ui/DesignTokens.hpp"

namespace vellowstrand {

Hairline::Hairline(Qt::Orientation orientation, QWidget* parent) : QWidget(parent) {
    if (orientation == Qt::Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
}

void Hairline::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), DesignTokens::hairline(palette())); }

}  // namespace vellowstrand
