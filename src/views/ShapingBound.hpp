#pragma once

#include <QString>
#include <QStringView>

namespace vellowstrand {

// How much of a text from data a one- or two-line elided text hands to text layout. Shaping costs
// grow with what is shaped, and worse than linearly within one character: a letter carrying 50,000
// combining marks held the UI thread for seconds while its marks painted over the rows around
// it. Such a line never shows more than a few hundred characters, so only a beginning is shaped:
// at most `characters` characters (grapheme clusters) in at most `units` UTF-16 units, and a
// character of more than `scalarsPerCharacter` code points (far more than any script or emoji
// sequence uses) is cut after them and ends what is shaped.
struct ShapingBound {
    static constexpr int characters = 1000;
    static constexpr int units = 4096;
    static constexpr int scalarsPerCharacter = 32;

    // The length of the beginning of `text` to shape; the whole length when the text is in bounds.
    static qsizetype shapedLength(QStringView text);
    // That beginning, followed by an ellipsis when the text goes on.
    static QString shapedText(const QString& text);
};

}  // namespace vellowstrand
