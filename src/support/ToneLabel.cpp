#include "support/ToneLabel.hpp"

#include <QApplication>
#include <QEvent>

#include "ui/DesignFonts.hpp"
#include "ui/DesignTokens.hpp"

namespace vellowstrand {

namespace TextStyles {

QFont subheadline(QFont::Weight weight) { return DesignFonts::system(11, weight); }

QFont caption(QFont::Weight weight) { return DesignFonts::system(10, weight); }

QFont captionMonospaced() { return DesignFonts::monospaced(10); }

QFont title2Serif() { return DesignFonts::serif(17, QFont::DemiBold); }

QFont title3Serif() { return DesignFonts::serif(15, QFont::DemiBold); }

QFont eyebrow(int pixelSize, QFont::Weight weight, double letterSpacing) {
    QFont font = DesignFonts::monospaced(pixelSize, weight);
    font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

}  // namespace TextStyles

ToneLabel::ToneLabel(const QString& text, const QFont& font, Tone tone, QWidget* parent)
    : QLabel(parent), tone_(tone) {
    setTextFormat(Qt::PlainText);
    // The role the tone is set in. Left alone, a label on a Base background (a sheet, a card)
    // would paint in Text, and the tone would never show.
    setForegroundRole(QPalette::WindowText);
    setText(text);
    setFont(font);
    applyTone();
}

void ToneLabel::setTone(Tone tone) {
    tone_ = tone;
    applyTone();
}

void ToneLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) && !applying_) {
        applyTone();
    }
}

void ToneLabel::applyTone() {
    applying_ = true;
    // The colours derive from the surroundings' palette, not from this label's own, whose text
    // colour is the one set here.
    const QPalette source = parentWidget() ? parentWidget()->palette() : QApplication::palette();
    QColor colour;
    switch (tone_) {
        case Tone::primary:
            colour = DesignTokens::label(source);
            break;
        case Tone::secondary:
            colour = DesignTokens::secondaryLabel(source);
            break;
        case Tone::accent:
            colour = DesignTokens::accentForeground(source);
            break;
        case Tone::red:
            colour = DesignTokens::red(source);
            break;
    }
    QPalette own = palette();
    own.setColor(QPalette::WindowText, colour);
    setPalette(own);
    applying_ = false;
}

}  // namespace vellowstrand
