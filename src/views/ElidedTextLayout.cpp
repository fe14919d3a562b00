#include "views/ElidedTextLayout.hpp"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPointF>
#include <QTextOption>

#include <algorithm>

namespace vellowstrand {

namespace {

using FormatRanges = QList<QTextLayout::FormatRange>;

constexpr QChar ellipsis(0x2026);

// Lays out at most `maxLines` lines of `width` one below the other; returns where the text they
// hold ends and sets `height` to theirs.
int layOutLines(QTextLayout& layout, qreal width, int maxLines, qreal& height) {
    layout.beginLayout();
    height = 0;
    int end = 0;
    for (int count = 0; count < maxLines; ++count) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
        end = line.textStart() + line.textLength();
    }
    layout.endLayout();
    return end;
}

// The parts of `formats` that fall in [from, from + length), counted from `from`.
FormatRanges clipped(const FormatRanges& formats, int from, int length) {
    FormatRanges result;
    for (const QTextLayout::FormatRange& range : formats) {
        const int start = std::max(range.start, from);
        const int end = std::min(range.start + range.length, from + length);
        if (end > start) {
            result.append({start - from, end - start, range.format});
        }
    }
    return result;
}

// The ellipsis as wide as the widest font of the line draws it, so that the cut leaves room for
// it whichever character it follows.
qreal widestEllipsis(const QFont& font, const FormatRanges& formats) {
    qreal widest = QFontMetricsF(font).horizontalAdvance(ellipsis);
    for (const QTextLayout::FormatRange& range : formats) {
        widest = std::max(widest, QFontMetricsF(range.format.font().resolve(font)).horizontalAdvance(ellipsis));
    }
    return widest;
}

QString withoutTrailingSpace(QString text) {
    while (!text.isEmpty() && text.back().isSpace()) {
        text.chop(1);
    }
    return text;
}

}  // namespace

ElidedTextLayout::ElidedTextLayout(const QString& text, const QFont& font, const FormatRanges& formats, qreal width,
                                   int maxLines)
    : whole_(text, font) {
    whole_.setFormats(formats);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    whole_.setTextOption(option);
    const int end = layOutLines(whole_, width, std::max(maxLines, 1), wholeHeight_);
    if (end >= text.size()) {
        return;
    }
    // The text goes on past the last line: keep the lines above it as they wrap and cut that one.
    const int lastStart = whole_.lineAt(whole_.lineCount() - 1).textStart();
    layOutLines(whole_, width, whole_.lineCount() - 1, wholeHeight_);
    cutLastLine(text, font, formats, lastStart, width);
}

void ElidedTextLayout::cutLastLine(const QString& text, const QFont& font, const FormatRanges& formats, int start,
                                   qreal width) {
    const QString tail = text.mid(start);
    const FormatRanges tailFormats = clipped(formats, start, static_cast<int>(tail.size()));
    // One line of the tail, wrapped anywhere, in the width the ellipsis leaves: how much fits.
    QTextLayout probe(tail, font);
    probe.setFormats(tailFormats);
    QTextOption anywhere;
    anywhere.setWrapMode(QTextOption::WrapAnywhere);
    probe.setTextOption(anywhere);
    qreal probeHeight = 0;
    int length = layOutLines(probe, std::max<qreal>(width - widestEllipsis(font, tailFormats), 0), 1, probeHeight);

    cut_.setFont(font);
    QTextOption noWrap;
    noWrap.setWrapMode(QTextOption::NoWrap);
    cut_.setTextOption(noWrap);
    // Shaping may still differ a little from the probe: drop whole characters until the line fits.
    // The cut gets strictly shorter at every step and stops at the bare ellipsis.
    for (;; length = std::min(length - 1, probe.previousCursorPosition(length))) {
        const QString shown = withoutTrailingSpace(tail.left(length));
        cut_.setText(shown + ellipsis);
        cut_.setFormats(clipped(tailFormats, 0, static_cast<int>(shown.size())));
        layOutLines(cut_, width, 1, cutHeight_);
        if (length <= 0 || cut_.lineAt(0).naturalTextWidth() <= width) {
            break;
        }
    }
}

int ElidedTextLayout::lineCount() const { return whole_.lineCount() + cut_.lineCount(); }

QString ElidedTextLayout::lineText(int line) const {
    if (line >= whole_.lineCount()) {
        return cut_.text();
    }
    const QTextLine shown = whole_.lineAt(line);
    return whole_.text().mid(shown.textStart(), shown.textLength());
}

QStringList ElidedTextLayout::lines() const {
    QStringList shown;
    for (int line = 0; line < lineCount(); ++line) {
        shown.append(lineText(line));
    }
    return shown;
}

qreal ElidedTextLayout::lineWidth(int line) const {
    return line >= whole_.lineCount() ? cut_.lineAt(0).naturalTextWidth() : whole_.lineAt(line).naturalTextWidth();
}

void ElidedTextLayout::draw(QPainter* painter, const QPointF& position) const {
    whole_.draw(painter, position);
    if (isElided()) {
        cut_.draw(painter, position + QPointF(0, wholeHeight_));
    }
}

}  // namespace vellowstrand
