#pragma once

#include <QColor>
#include <QEasingCurve>
#include <QPalette>

#include <chrono>

namespace vellowstrand {

enum class Appearance { light, dark };

struct AnimationToken {
    std::chrono::milliseconds duration;
    QEasingCurve::Type curve;
};

// The colours and the animation every window shares. Colours that follow the desktop are resolved
// from the palette they are drawn with, each time they are drawn, so a palette that switches
// between light and dark needs no rebuilt view: a repaint picks up the new values.
namespace DesignTokens {

inline constexpr AnimationToken quickEaseOut{std::chrono::milliseconds(140), QEasingCurve::OutCubic};

// Whether animated changes run at all. Tests, benchmarks and pictures switch them off, so that
// every state is reached at once. UI thread only.
bool animationsEnabled();
void setAnimationsEnabled(bool enabled);

// Dark when the palette's window colour looks dark; Qt 6.4 offers no colour-scheme query.
Appearance appearance(const QPalette& palette);

QColor accent();
// The accent for text and symbols drawn on the window or a surface: the accent itself in light
// palettes, a lighter tone of it in dark ones, where the accent reads poorly against the background.
QColor accentForeground(const QPalette& palette);
// Fill of the user's message bubble: one value for light palettes, one for dark.
QColor bubbleTint(const QPalette& palette);
QColor label(const QPalette& palette);
QColor viewerBackground(const QPalette& palette);
QColor windowBackground(const QPalette& palette);
QColor surface(const QPalette& palette);
QColor sidebarBackground(const QPalette& palette);
QColor hairline(const QPalette& palette);

// The desktop's text colours of lesser weight, and its warning and error hues.
QColor secondaryLabel(const QPalette& palette);
QColor tertiaryLabel(const QPalette& palette);
QColor orange(const QPalette& palette);
QColor red(const QPalette& palette);

// `color` at `opacity` of its own opacity: the secondary label at 0.08 is fainter than the label
// at 0.08.
QColor withOpacity(QColor color, qreal opacity);

// A colour that follows the palette it is drawn with: one of the functions above.
using PaletteColor = QColor (*)(const QPalette&);

}  // namespace DesignTokens

}  // namespace vellowstrand
