#pragma once

#include <QColor>
#include <QPalette>

namespace vellowstrand {

// The colours the search window draws with, resolved from the palette at paint time so that a
// palette change (light or dark) follows at once.
namespace ViewColors {

QColor accent();
// The label colour at the given opacity: 1 primary, 0.5 secondary, 0.26 tertiary.
QColor label(const QPalette& palette, qreal opacity = 1.0);
QColor secondary(const QPalette& palette);
QColor tertiary(const QPalette& palette);
QColor hairline(const QPalette& palette);
QColor surface(const QPalette& palette);
QColor windowBackground(const QPalette& palette);
QColor sidebarBackground(const QPalette& palette);

}  // namespace ViewColors

}  // namespace vellowstrand
