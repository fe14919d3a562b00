#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTextLayout>

class QFont;
class QPainter;
class QPointF;

namespace vellowstrand {

// Text wrapped into at most `maxLines` lines of a width; when the text goes on, the last line is
// cut to fit with an ellipsis. Every measure uses the fonts the lines are drawn in (the base font
// and the fonts its format ranges give, such as bold for an emphasised hit), so what is measured
// is what is drawn. The work is bounded: one wrapping pass, one probe and a loop whose cut gets
// strictly shorter at every step.
class ElidedTextLayout {
public:
    ElidedTextLayout(const QString& text, const QFont& font, const QList<QTextLayout::FormatRange>& formats,
                     qreal width, int maxLines);
    ElidedTextLayout(const ElidedTextLayout&) = delete;
    ElidedTextLayout& operator=(const ElidedTextLayout&) = delete;

    qreal height() const { return wholeHeight_ + cutHeight_; }
    int lineCount() const;
    bool isElided() const { return cut_.lineCount() > 0; }
    // The characters shown on a line (the last one with its ellipsis when it is cut) and the width
    // they take.
    QString lineText(int line) const;
    qreal lineWidth(int line) const;
    QStringList lines() const;
    // The format ranges of the cut line, counted from its start.
    QList<QTextLayout::FormatRange> cutFormats() const { return cut_.formats(); }

    void draw(QPainter* painter, const QPointF& position) const;

private:
    void cutLastLine(const QString& text, const QFont& font, const QList<QTextLayout::FormatRange>& formats,
                     int start, qreal width);

    QTextLayout whole_;  // the lines shown as they wrap
    QTextLayout cut_;    // the last line, cut with an ellipsis; no lines when the text fits
    qreal wholeHeight_ = 0;
    qreal cutHeight_ = 0;
};

}  // namespace vellowstrand
