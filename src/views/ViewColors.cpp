/*
 * Derives each colour but the fixed accent from the palette passed in, keeping nothing between
 * calls.
 */
#include "views/ViewColors.hpp"

namespace vellowstrand::ViewColors {

QColor accent() { return QColor(0x2f, 0x6f, 0xeb); }

QColor label(const QPalette& palette, qreal opacity) {
    QColor colour = palette.color(QPalette::WindowText);
    // Replaces the palette colour's own alpha instead of scaling it.
    colour.setAlphaF(static_cast<float>(opacity));
    return colour;
}

QColor secondary(const QPalette& palette) { return label(palette, 0.5); }

QColor tertiary(const QPalette& palette) { return label(palette, 0.26); }

QColor hairline(const QPalette& palette) { return label(palette, 0.1); }

QColor surface(const QPalette& palette) { return palette.color(QPalette::Base); }

QColor windowBackground(const QPalette& palette) { return palette.color(QPalette::Window); }

QColor sidebarBackground(const QPalette& palette) {
    const QColor window = palette.color(QPalette::Window);
    // Lightness runs from 0 to 255. A dark window's brightness is multiplied by 1.12, a light
    // one's divided by 1.04; pure black stays black.
    return window.lightness() < 128 ? window.lighter(112) : window.darker(104);
}

}  // namespace vellowstrand::ViewColors
