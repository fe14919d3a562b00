#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace vellowstrand {

// A label for text from data: plain text, never guessed as rich text, in one font and colour.
QLabel* makePlainLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent);

}  // namespace vellowstrand
