#include "views/ElidedTextLayout.hpp"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPointF>
#include <QTextBoundaryFinder>
#include <QTextOption>

#include <algorithm>

#include "views/ShapingBound.hpp"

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

// The parts of `formats` that fall in [from, from + length), counted from `from` and moved on by `at`.
FormatRanges clipped(const FormatRanges& formats, int from, int length, int at = 0) {
    FormatRanges result;
    for (const QTextLayout::FormatRange& range : formats) {
        const int start = std::max(range.start, from);
        const int end = std::min(range.start + range.length, from + length);
        if (end > start) {
            result.append({start - from + at, end - start, range.format});
        }
    }
    return result;
}

// The places before `end` where a line of `text` may start, in order, and `end` itself.
QList<int> lineStartsUpTo(const QString& text, int end) {
    QList<int> starts;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    for (qsizetype at = finder.toNextBoundary(); at > 0 && at < end; at = finder.toNextBoundary()) {
        starts.append(static_cast<int>(at));
    }
    starts.append(end);
    return starts;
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
                                   int maxLines, std::optional<Span> kept)
    : whole_(text, font) {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    whole_.setTextOption(option);
    cut_.setFont(font);
    QTextOption noWrap;
    noWrap.setWrapMode(QTextOption::NoWrap);
    cut_.setTextOption(noWrap);
    layOut(text, font, formats, width, maxLines, 0);
    if (!kept || kept->start <= 0 || kept->start >= text.size() || kept->start + kept->length <= shownTo_) {
        return;
    }
    // The kept span would be cut off: start at the earliest place a line may start from which it
    // is wholly shown. Starting at the span itself is taken to do so (a span longer than the lines
    // then shows its beginning); starting at the text's beginning is known not to.
    const QList<int> starts = lineStartsUpTo(text, kept->start);
    qsizetype shows = starts.size() - 1;
    qsizetype cutsOff = -1;
    while (shows - cutsOff > 1) {
        const qsizetype middle = (shows + cutsOff) / 2;
        layOut(text, font, formats, width, maxLines, starts[middle]);
        if (shownTo_ >= kept->start + kept->length) {
            shows = middle;
        } else {
            cutsOff = middle;
        }
    }
    if (shownFrom_ != starts[shows]) {
        layOut(text, font, formats, width, maxLines, starts[shows]);
    }
}

void ElidedTextLayout::layOut(const QString& text, const QFont& font, const FormatRanges& formats, qreal width,
                              int maxLines, int from) {
    // Text left out at the start is marked by an ellipsis in its place, and so is text past what
    // is worth shaping at the end.
    const QString lead = from > 0 ? QString(ellipsis) : QString();
    const auto leadLength = static_cast<int>(lead.size());
    const auto shapedLength = static_cast<int>(ShapingBound::shapedLength(QStringView(text).sliced(from)));
    const QString trail = from + shapedLength < text.size() ? QString(ellipsis) : QString();
    const QString shown = lead + text.mid(from, shapedLength) + trail;
    const FormatRanges shownFormats = clipped(formats, from, shapedLength, leadLength);
    whole_.setText(shown);
    whole_.setFormats(shownFormats);
    cut_.clearLayout();
    shownFrom_ = from;
    shownTo_ = from + shapedLength;
    const int end = layOutLines(whole_, width, std::max(maxLines, 1), wholeHeight_);
    if (end >= shown.size()) {
        cutHeight_ = 0;
        return;
    }
    // The text goes on past the last line: keep the lines above it as they wrap and cut that one.
    const int lastStart = whole_.lineAt(whole_.lineCount() - 1).textStart();
    layOutLines(whole_, width, whole_.lineCount() - 1, wholeHeight_);
    const int cutLength = cutLastLine(shown, font, shownFormats, lastStart, width);
    shownTo_ = std::max(from, from + lastStart + cutLength - leadLength);
}

int ElidedTextLayout::cutLastLine(const QString& text, const QFont& font, const FormatRanges& formats, int start,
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

    // Shaping may still differ a little from the probe: drop whole characters until the line fits.
    // The cut gets strictly shorter at every step and stops at the bare ellipsis.
    for (;; length = std::min(length - 1, probe.previousCursorPosition(length))) {
        const QString shown = withoutTrailingSpace(tail.left(length));
        cut_.setText(shown + ellipsis);
        cut_.setFormats(clipped(tailFormats, 0, static_cast<int>(shown.size())));
        layOutLines(cut_, width, 1, cutHeight_);
        if (length <= 0 || cut_.lineAt(0).naturalTextWidth() <= width) {
            return static_cast<int>(shown.size());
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
