/*
 * Measures and paints the rows of the search list. sizeHint adds up the heights of the title, the
 * optional project line and the snippet, and paint walks down the row in the same order with the
 * same fonts and spacings, so a part added to one has to be added to the other. Both lay the
 * snippet out through snippetLayout; its height is cached because it is asked for far more often
 * than it changes. Texts, emphasis and selection are read from the index's roles at each call.
 */
#include "views/SearchSessionRowDelegate.hpp"

#include <QAbstractItemView>
#include <QPainter>
#include <QPoint>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <optional>

#include "ui/AgentMark.hpp"
#include "ui/DesignTokens.hpp"
#include "views/ElidedTextLayout.hpp"
#include "views/SearchResultsModel.hpp"
#include "views/ShapingBound.hpp"

namespace vellowstrand {

namespace {

using Metrics = SearchSessionRowDelegate::Metrics;

QColor withOpacity(QColor colour, qreal opacity) {
    colour.setAlphaF(static_cast<float>(opacity));
    return colour;
}

// Each range comes as a QPoint, x being the start and y the length in UTF-16 units. A range that
// starts outside the text is dropped, so an empty text yields no formats at all.
QList<QTextLayout::FormatRange> emphasisFormats(const QVariantList& ranges, int textLength, const QColor& colour) {
    QList<QTextLayout::FormatRange> formats;
    for (const QVariant& value : ranges) {
        const QPoint range = value.toPoint();
        if (range.x() < 0 || range.x() >= textLength) {
            continue;
        }
        QTextLayout::FormatRange format;
        format.start = range.x();
        // A range that runs past the end is cut there: with 10 units of text, start 8 and length 5
        // become length 2.
        format.length = std::min(range.y(), textLength - range.x());
        format.format.setFontWeight(QFont::Bold);
        format.format.setForeground(colour);
        formats.append(format);
    }
    return formats;
}

// The snippet in at most two lines with its hits in bold, the first hit kept in view; the emphasis
// colour only matters when drawing.
ElidedTextLayout snippetLayout(const QModelIndex& index, const QFont& font, int width, const QColor& emphasisColour) {
    const QString text = index.data(SearchResultsModel::snippetRole).toString();
    const QList<QTextLayout::FormatRange> formats = emphasisFormats(
        index.data(SearchResultsModel::emphasisRole).toList(), static_cast<int>(text.size()), emphasisColour);
    // The formats keep the order of the role's list, so the list has to be sorted by start for
    // this to be the leftmost hit.
    std::optional<ElidedTextLayout::Span> hit;
    if (!formats.isEmpty()) {
        hit = ElidedTextLayout::Span{formats.front().start, formats.front().length};
    }
    return ElidedTextLayout(text, font, formats, width, Metrics::snippetLines, hit);
}

}  // namespace

// The view is also the QObject parent and deletes the delegate, so view_ stays valid for the
// delegate's life. It may be null; rowWidth then falls back on the option.
SearchSessionRowDelegate::SearchSessionRowDelegate(QAbstractItemView* view) : QStyledItemDelegate(view), view_(view) {}

// A pixel size replaces whatever size the base font has, while its family is kept. Measuring and
// painting both take their fonts from here and from the two methods below.
QFont SearchSessionRowDelegate::titleFont(const QFont& base) {
    QFont font(base);
    font.setPixelSize(14);
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont SearchSessionRowDelegate::captionFont(const QFont& base) {
    QFont font(base);
    font.setPixelSize(11);
    font.setWeight(QFont::Normal);
    return font;
}

QFont SearchSessionRowDelegate::timeFont(const QFont& base) {
    QFont font(base);
    font.setPixelSize(10);
    font.setWeight(QFont::Normal);
    return font;
}

// The viewport's width goes first, since the rect of a size query need not have the row's width
// yet. The result is at least 1.
int SearchSessionRowDelegate::rowWidth(const QStyleOptionViewItem& option) const {
    if (view_ != nullptr && view_->viewport()->width() > 0) {
        return view_->viewport()->width();
    }
    return std::max(option.rect.width(), 1);
}

// What the insets, the mark and its gap leave: 360 - 28 - 30 - 11 = 291. Rows narrower than 89
// still get a column of 20.
int SearchSessionRowDelegate::textColumnWidth(int width) const {
    return std::max(width - 2 * Metrics::insetX - Metrics::markSize - Metrics::markSpacing, 20);
}

// With a title of 17, a project line of 13 and a snippet of 26 pixels, the height is 17 + 5 + 13 +
// 5 + 26 = 66, plus two insets of 12, so 90. Without the project and with a snippet of 13 it would
// be 59, and the minimum of 76 applies.
QSize SearchSessionRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int width = rowWidth(option);
    const QFont base = option.font;
    int height = QFontMetrics(titleFont(base)).height();
    // paint makes the same test, so the line takes up space exactly when it is drawn.
    if (index.data(SearchResultsModel::projectRole).isValid()) {
        height += Metrics::lineSpacing + QFontMetrics(captionFont(base)).height();
    }
    height += Metrics::lineSpacing + snippetHeight(index, captionFont(base), textColumnWidth(width));
    height = std::max(height, Metrics::markSize);
    return QSize(width, std::max(height + 2 * Metrics::insetY, Metrics::minimumHeight));
}

int SearchSessionRowDelegate::snippetHeight(const QModelIndex& index, const QFont& font, int width) const {
    // Everything the height depends on: the width, the font, the text and its emphasis.
    QString key = QString::number(width) + QLatin1Char('|') + font.key() + QLatin1Char('|');
    for (const QVariant& range : index.data(SearchResultsModel::emphasisRole).toList()) {
        key += QString::number(range.toPoint().x()) + QLatin1Char(',') + QString::number(range.toPoint().y()) +
               QLatin1Char(';');
    }
    // The text comes last because it may contain the separators itself.
    key += QLatin1Char('|') + index.data(SearchResultsModel::snippetRole).toString();
    // The cache owns the stored int and may delete it at a later insert, so the value is copied
    // out at once.
    if (const int* height = snippetHeights_.object(key)) {
        return *height;
    }
    // Rounded up, so that a layout of 26.4 gets 27 pixels and its last line is not cut. The colour
    // has no effect on the height and is therefore missing from the key.
    const auto height = static_cast<int>(std::ceil(snippetLayout(index, font, width, QColor()).height()));
    snippetHeights_.insert(key, new int(height));
    return height;
}

// Lays the snippet out afresh, as the cache holds heights but no lines.
SearchSessionRowDelegate::ShownSnippet SearchSessionRowDelegate::shownSnippet(const QStyleOptionViewItem& option,
                                                                             const QModelIndex& index) const {
    const auto layout = snippetLayout(index, captionFont(option.font), textColumnWidth(rowWidth(option)), QColor());
    return {layout.lines(), layout.shownFrom(), layout.shownTo()};
}

void SearchSessionRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    painter->save();
    const QRect rect = option.rect;
    // Marks stacked on a letter reach far above and below its line: they stay in their own row.
    painter->setClipRect(rect, Qt::IntersectClip);
    const QPalette& palette = option.palette;
    const bool selected = index.data(SearchResultsModel::selectedRole).toBool();
    if (selected) {
        painter->fillRect(rect, withOpacity(DesignTokens::label(palette), Metrics::selectionTint));
        painter->fillRect(QRect(rect.left(), rect.top(), Metrics::selectionBar, rect.height()), DesignTokens::accent());
    }
    // Drawn after the tint and the bar, so it stays visible on a selected row. QRect's bottom is
    // the last pixel row inside the rect.
    painter->fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), DesignTokens::hairline(palette));

    const QFont base = option.font;
    const QFont title = titleFont(base);
    const QFont caption = captionFont(base);
    const QFont time = timeFont(base);
    const int columnWidth = textColumnWidth(rect.width());

    // The content's height, so that a short row is centred in the smallest height.
    const int contentHeight = sizeHint(option, index).height() - 2 * Metrics::insetY;
    const int top = rect.top() + std::max(Metrics::insetY, (rect.height() - contentHeight) / 2);
    const QRectF mark(rect.left() + Metrics::insetX, top, Metrics::markSize, Metrics::markSize);
    const QLocale locale;
    AgentMark{static_cast<SourceKind>(index.data(SearchResultsModel::sourceRole).toInt()), Metrics::markSize}.paint(
        *painter, mark, PaintContext{palette, locale});

    // QRectF's right is left plus width, so the text starts 14 + 30 + 11 = 55 from the row's left
    // edge.
    const int left = static_cast<int>(mark.right()) + Metrics::markSpacing;
    int y = top;

    // The title line: the time keeps its whole width; the title is cut to what is left.
    const QFontMetrics titleMetrics(title);
    const QFontMetrics timeMetrics(time);
    const QVariant timeText = index.data(SearchResultsModel::timeRole);
    int titleWidth = columnWidth;
    if (timeText.isValid()) {
        const int timeWidth = timeMetrics.horizontalAdvance(timeText.toString());
        // The gap is the larger of 8 and 4: a column of 291 and a time of 110 leave 173 for the
        // title. A time wider than the column leaves 0, never a negative width.
        titleWidth = std::max(columnWidth - timeWidth - std::max(Metrics::titleSpacing, Metrics::timeGap), 0);
        painter->setFont(time);
        painter->setPen(DesignTokens::tertiaryLabel(palette));
        // The time sits on the title's baseline although its font is smaller.
        const int baseline = y + titleMetrics.ascent();
        painter->drawText(QPoint(left + columnWidth - timeWidth, baseline), timeText.toString());
    }
    painter->setFont(title);
    painter->setPen(DesignTokens::label(palette));
    const QString titleText = ShapingBound::shapedText(index.data(SearchResultsModel::titleRole).toString());
    painter->drawText(QPoint(left, y + titleMetrics.ascent()), titleMetrics.elidedText(titleText, Qt::ElideRight, titleWidth));
    y += titleMetrics.height();

    const QFontMetrics captionMetrics(caption);
    const QVariant project = index.data(SearchResultsModel::projectRole);
    if (project.isValid()) {
        y += Metrics::lineSpacing;
        painter->setFont(caption);
        painter->setPen(DesignTokens::secondaryLabel(palette));
        painter->drawText(QPoint(left, y + captionMetrics.ascent()),
                          captionMetrics.elidedText(ShapingBound::shapedText(project.toString()), Qt::ElideRight,
                                                    columnWidth));
        y += captionMetrics.height();
    }

    y += Metrics::lineSpacing;
    // The pen set next colours the plain text; the hits carry the label colour in their own
    // formats.
    const auto snippet = snippetLayout(index, caption, columnWidth, DesignTokens::label(palette));
    painter->setPen(DesignTokens::secondaryLabel(palette));
    snippet.draw(painter, QPointF(left, y));
    painter->restore();
}

}  // namespace vellowstrand
