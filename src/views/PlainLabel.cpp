#include "views/PlainLabel.hpp"

#include <QApplication>
#include <QEvent>
#include <QLabel>

namespace vellowstrand {
namespace {

class TintedLabel : public QLabel {
public:
    TintedLabel(DesignTokens::PaletteColor colour, QWidget* parent) : QLabel(parent), colour_(colour) {
        // Inside a scroll area a widget takes the viewport's base role, and with it the Text
        // colour; the label keeps the colour it was given wherever it lies.
        setForegroundRole(QPalette::WindowText);
        resolveColour();
    }

protected:
    void changeEvent(QEvent* event) override {
        if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) && !resolving_) {
            resolveColour();
        }
        QLabel::changeEvent(event);
    }

private:
    // From the inherited palette: the label's own holds the colour it set last.
    void resolveColour() {
        resolving_ = true;
        const QPalette inherited = parentWidget() ? parentWidget()->palette() : QApplication::palette();
        QPalette own = palette();
        own.setColor(QPalette::WindowText, colour_(inherited));
        setPalette(own);
        resolving_ = false;
    }

    const DesignTokens::PaletteColor colour_;
    bool resolving_ = false;
};

}  // namespace

QLabel* makePlainLabel(const QString& text, const QFont& font, DesignTokens::PaletteColor colour, QWidget* parent) {
    auto* label = new TintedLabel(colour, parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    return label;
}

}  // namespace vellowstrand
