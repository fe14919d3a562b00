/*
 * Builds a font in two steps: a family is chosen, the pinned name if there is one and the
 * desktop's font otherwise, then pixel size and weight are set on it. The pinned names are one
 * process-wide value read at each call, so pinning affects fonts made afterwards, not those
 * already handed out.
 */
#include "ui/DesignFonts.hpp"

#include <QApplication>
#include <QFontDatabase>

namespace vellowstrand::DesignFonts {

namespace {

// Constructed on first use, so it is ready even for a call made during static initialisation.
Families& pinned() {
    static Families families;
    return families;
}

QFont sized(QFont font, int pixelSize, QFont::Weight weight) {
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QFont family(const QString& pinnedName, QFont fallback) {
    if (pinnedName.isEmpty()) {
        return fallback;
    }
    // Starting from the fallback keeps its other attributes, such as the serif style hint, beside
    // the pinned family.
    QFont font(fallback);
    font.setFamilies({pinnedName});
    return font;
}

QFont desktopSerif() {
    QFont font(QStringLiteral("serif"));
    font.setStyleHint(QFont::Serif);
    return font;
}

}  // namespace

void pinFamilies(const Families& families) { pinned() = families; }

QFont system(int pixelSize, QFont::Weight weight) {
    return sized(family(pinned().sans, QApplication::font()), pixelSize, weight);
}

QFont monospaced(int pixelSize, QFont::Weight weight) {
    return sized(family(pinned().monospaced, QFontDatabase::systemFont(QFontDatabase::FixedFont)), pixelSize,
                 weight);
}

QFont serif(int pixelSize, QFont::Weight weight) {
    return sized(family(pinned().serif, desktopSerif()), pixelSize, weight);
}

QFont body(QFont::Weight weight) { return system(bodyPixelSize, weight); }

QFont caption(QFont::Weight weight) { return system(captionPixelSize, weight); }

QFont caption2(QFont::Weight weight) { return system(caption2PixelSize, weight); }

}  // namespace vellowstrand::DesignFonts
