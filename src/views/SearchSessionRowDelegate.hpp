#pragma once

#include <QCache>
#include <QStyledItemDelegate>

class QAbstractItemView;

namespace vellowstrand {

// Draws one result of the search list from the roles of SearchResultsModel: the agent's mark, the
// title with the time of last activity, the project, and a snippet of at most two lines with the
// hit emphasised and kept in view; the selected row is tinted and marked with an accent bar. Data texts are drawn
// as plain text.
class SearchSessionRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    struct Metrics {
        static constexpr int markSpacing = 11;
        static constexpr int markSize = 30;
        static constexpr int lineSpacing = 5;
        static constexpr int titleSpacing = 8;
        static constexpr int timeGap = 4;
        static constexpr int insetX = 14;
        static constexpr int insetY = 12;
        static constexpr int minimumHeight = 76;
        static constexpr qreal selectionTint = 0.075;
        static constexpr int selectionBar = 3;
        static constexpr int snippetLines = 2;
    };

    // The view's width decides how many lines a snippet takes.
    explicit SearchSessionRowDelegate(QAbstractItemView* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // What a row of the option's width shows of its snippet: the lines as drawn (an ellipsis marks
    // text left out at either end) and the part of the snippet they hold, [from, to). What tests
    // look at.
    struct ShownSnippet {
        QStringList lines;
        int from = 0;
        int to = 0;
    };
    ShownSnippet shownSnippet(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    static QFont titleFont(const QFont& base);
    static QFont captionFont(const QFont& base);
    static QFont timeFont(const QFont& base);

private:
    int textColumnWidth(int rowWidth) const;
    int rowWidth(const QStyleOptionViewItem& option) const;
    int snippetHeight(const QModelIndex& index, const QFont& font, int width) const;

    QAbstractItemView* view_;
    // Snippet heights by what they depend on: the list asks every row's size again at each of its
    // layouts, and every paint asks its own row's.
    mutable QCache<QString, int> snippetHeights_{1000};
};

}  // namespace vellowstrand
