#pragma once

#include <QFont>
#include <QString>

#include "ui/DesignTokens.hpp"

class QLabel;
class QWidget;

namespace vellowstrand {

// A label for text from data: plain text, never guessed as rich text, in one font and in a colour
// of the design tokens. The colour is resolved again from the palette the label inherits whenever
// that palette changes, so a switch between light and dark recolours it in place.
QLabel* makePlainLabel(const QString& text, const QFont& font, DesignTokens::PaletteColor colour, QWidget* parent);

}  // namespace vellowstrand
