/*
 * Supplies the shared colours: a fixed accent, palette roles as they are, the label colour made
 * translucent, and fixed pairs from which the brightness of the window colour picks one. The
 * colours are worked out anew at each call; the animation switch is the only state kept here.
 */
#include "ui/DesignTokens.hpp"

namespace vellowstrand::DesignTokens {

namespace {

bool animationsOn = true;

// Replaces whatever alpha the colour had, where withOpacity() multiplies it.
QColor withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(alpha);
    return color;
}

QColor byAppearance(const QPalette& palette, QColor light, QColor dark) {
    return appearance(palette) == Appearance::dark ? dark : light;
}

}  // namespace

bool animationsEnabled() { return animationsOn; }

void setAnimationsEnabled(bool enabled) { animationsOn = enabled; }

Appearance appearance(const QPalette& palette) {
    // Luma rather than HSL lightness: a saturated blue window is dark to the eye, lightness says 50%.
    return qGray(palette.color(QPalette::Window).rgb()) < 128 ? Appearance::dark : Appearance::light;
}

QColor accent() { return QColor::fromRgbF(0.16f, 0.31f, 0.42f); }

QColor accentForeground(const QPalette& palette) { return byAppearance(palette, accent(), QColor(126, 170, 204)); }

QColor bubbleTint(const QPalette& palette) {
    return byAppearance(palette, QColor(232, 243, 254), QColor(23, 62, 118));
}

QColor label(const QPalette& palette) { return palette.color(QPalette::WindowText); }

QColor viewerBackground(const QPalette& palette) { return palette.color(QPalette::Window); }

QColor windowBackground(const QPalette& palette) { return palette.color(QPalette::Window); }

QColor surface(const QPalette& palette) { return palette.color(QPalette::Base); }

QColor sidebarBackground(const QPalette& palette) { return palette.color(QPalette::Window); }

QColor hairline(const QPalette& palette) { return withAlpha(label(palette), 0.1); }

QColor secondaryLabel(const QPalette& palette) { return withAlpha(label(palette), 0.5); }

QColor tertiaryLabel(const QPalette& palette) { return withAlpha(label(palette), 0.26); }

QColor orange(const QPalette& palette) { return byAppearance(palette, QColor(230, 126, 0), QColor(255, 159, 10)); }

QColor red(const QPalette& palette) { return byAppearance(palette, QColor(215, 40, 40), QColor(255, 80, 70)); }

// Scales the alpha already there: secondaryLabel() has 0.5, so at opacity 0.08 it comes out at
// 0.04. An opaque colour simply takes `opacity` as its alpha.
QColor withOpacity(QColor color, qreal opacity) {
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

}  // namespace vellowstrand::DesignTokens
