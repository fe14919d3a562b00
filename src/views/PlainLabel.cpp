#include "views/PlainLabel.hpp"

#include <QLabel>

namespace vellowstrand {

QLabel* makePlainLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    // Inside a scroll area a widget takes the viewport's base role, and with it the Text colour;
    // the label keeps the colour it was given wherever it lies.
    label->setForegroundRole(QPalette::WindowText);
    return label;
}

}  // namespace vellowstrand
