#pragma once

#include <QFont>
#include <QLabel>
#include <QString>

#include <string_view>

namespace vellowstrand {

// A fixed UTF-8 text of the views as a QString.
inline QString qText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The text styles of the feedback and settings views, as logical-pixel fonts.
namespace TextStyles {
QFont subheadline(QFont::Weight weight = QFont::Normal);
QFont caption(QFont::Weight weight = QFont::Normal);
QFont captionMonospaced();
// The serif title of a page or a sheet.
QFont title2Serif();
QFont title3Serif();
// Small upper-case labels ("CONTACT", "VERSION ..."): monospaced, spaced out.
QFont eyebrow(int pixelSize, QFont::Weight weight, double letterSpacing);
}  // namespace TextStyles

// A plain-text label in one of the design's text colours, taken from the palette it is drawn in, so
// it follows a switch between light and dark.
class ToneLabel : public QLabel {
public:
    enum class Tone { primary, secondary, accent, red };

    ToneLabel(const QString& text, const QFont& font, Tone tone, QWidget* parent = nullptr);

    void setTone(Tone tone);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyTone();

    Tone tone_;
    bool applying_ = false;
};

}  // namespace vellowstrand
