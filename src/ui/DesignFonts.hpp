#pragma once

#include <QFont>
#include <QString>

namespace vellowstrand {

// The type the views share. Sizes are logical pixels; the body text is 13 and the captions 10.
// Families follow the desktop (the application font, its fixed-width font, its serif face) unless
// pinned, as the screenshot renderer pins them so that pictures come out the same everywhere.
namespace DesignFonts {

struct Families {
    QString sans;
    QString monospaced;
    QString serif;
};

// Empty names go back to the desktop's choice. UI thread only.
void pinFamilies(const Families& families);

QFont system(int pixelSize, QFont::Weight weight = QFont::Normal);
QFont monospaced(int pixelSize, QFont::Weight weight = QFont::Normal);
QFont serif(int pixelSize, QFont::Weight weight = QFont::Normal);

inline constexpr int bodyPixelSize = 13;
inline constexpr int captionPixelSize = 10;
// As large as the caption: smaller faces of the desktop fonts read poorly on a 96 dpi screen.
inline constexpr int caption2PixelSize = 10;

QFont body(QFont::Weight weight = QFont::Normal);
QFont caption(QFont::Weight weight = QFont::Normal);
// The second caption style.
QFont caption2(QFont::Weight weight = QFont::Normal);

}  // namespace DesignFonts

}  // namespace vellowstrand
