#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTextLayout>

#include <optional>

class QFont;
class QPainter;
class QPointF;

namespace vellowstrand {

// Text wrapped into at most `maxLines` lines of a width; when the text goes on, the last line is
// cut to fit with an ellipsis. A span that must be seen (a search hit) that would fall past the
// cut is brought into view by starting the text later, after an ellipsis. Every measure uses the
// fonts the lines are drawn in (the base font and the fonts its format ranges give, such as bold
// for an emphasised hit), so what is measured is what is drawn. The work is bounded: only the
// beginning that ShapingBound allows is shaped (an ellipsis marks the rest), in one wrapping pass,
// one probe and a loop whose cut gets strictly shorter at every step, done once, or a few times
// more (a halving search over the places a line may start) when the span would be cut off.
class ElidedTextLayout {
public:
    struct Span {
        int start = 0;
        int length = 0;
    };

    ElidedTextLayout(const QString& text, const QFont& font, const QList<QTextLayout::FormatRange>& formats,
                     qreal width, int maxLines, std::optional<Span> kept = std::nullopt);
    ElidedTextLayout(const ElidedTextLayout&) = delete;
    ElidedTextLayout& operator=(const ElidedTextLayout&) = delete;

    qreal height() const { return wholeHeight_ + cutHeight_; }
    int lineCount() const;
    bool isElided() const { return cut_.lineCount() > 0; }
    // The characters shown on a line (the first with a leading ellipsis when the text starts later,
    // the last with its ellipsis when it is cut) and the width they take.
    QString lineText(int line) const;
    qreal lineWidth(int line) const;
    QStringList lines() const;
    // The part of the text the lines show, [shownFrom, shownTo), counted in the text as given.
    int shownFrom() const { return shownFrom_; }
    int shownTo() const { return shownTo_; }
    // The format ranges of the cut line, counted from its start.
    QList<QTextLayout::FormatRange> cutFormats() const { return cut_.formats(); }

    void draw(QPainter* painter, const QPointF& position) const;

private:
    void layOut(const QString& text, const QFont& font, const QList<QTextLayout::FormatRange>& formats,
                qreal width, int maxLines, int from);
    // Cuts the laid-out text's last line, which starts at `start`; returns how many of its
    // characters are shown before the ellipsis.
    int cutLastLine(const QString& text, const QFont& font, const QList<QTextLayout::FormatRange>& formats,
                    int start, qreal width);

    QTextLayout whole_;  // the lines shown as they wrap
    QTextLayout cut_;    // the last line, cut with an ellipsis; no lines when the text fits
    qreal wholeHeight_ = 0;
    qreal cutHeight_ = 0;
    int shownFrom_ = 0;
    int shownTo_ = 0;
};

}  // namespace vellowstrand
