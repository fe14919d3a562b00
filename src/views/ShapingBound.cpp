#include "views/ShapingBound.hpp"

#include <QTextBoundaryFinder>

namespace vellowstrand {

namespace {

// The length of the first `count` code points of `text`, or of all of it when it has fewer.
qsizetype lengthOfScalars(QStringView text, int count) {
    qsizetype at = 0;
    for (int taken = 0; taken < count && at < text.size(); ++taken) {
        const bool pair = at + 1 < text.size() && text[at].isHighSurrogate() && text[at + 1].isLowSurrogate();
        at += pair ? 2 : 1;
    }
    return at;
}

}  // namespace

qsizetype ShapingBound::shapedLength(QStringView text) {
    // One unit past the budget tells whether the text goes on; nothing further is looked at.
    const QStringView window = text.left(units + 1);
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, window);
    qsizetype start = 0;
    int count = 0;
    for (qsizetype end = clusters.toNextBoundary(); end > start; start = end, end = clusters.toNextBoundary()) {
        if (count == characters) return start;
        const qsizetype kept = start + lengthOfScalars(window.sliced(start, end - start), scalarsPerCharacter);
        if (kept > units) return start;
        if (kept < end) return kept;
        ++count;
    }
    return text.size();
}

QString ShapingBound::shapedText(const QString& text) {
    const qsizetype length = shapedLength(text);
    return length == text.size() ? text : text.left(length) + QChar(0x2026);
}

}  // namespace vellowstrand
