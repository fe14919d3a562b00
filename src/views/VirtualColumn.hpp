#pragma once

#include <QAbstractScrollArea>
#include <QPointer>

#include <functional>
#include <map>
#include <vector>

class QPropertyAnimation;

namespace vellowstrand {

// A vertical column of rows where only the rows on screen, and one screen above and below,
// exist as widgets. Rows off screen are known by an estimated height until they are built and
// measured, so opening and scrolling cost the same for fifty rows and for ten thousand. When a
// row above the visible area turns out taller or shorter than estimated, the scroll position
// moves with it, so the visible content stays put.
class VirtualColumn : public QAbstractScrollArea {
    Q_OBJECT
public:
    // What the column shows; it asks for a row's widget only when the row comes near the screen.
    class Rows {
    public:
        virtual ~Rows() = default;
        virtual int count() const = 0;
        virtual QWidget* make(int index, QWidget* parent) = 0;
        // Arithmetic on the row's data only: never builds a widget or a document.
        virtual int estimateHeight(int index, int width) const = 0;
    };

    explicit VirtualColumn(QWidget* parent = nullptr);

    // Shows these rows from the top, dropping every built row and height.
    void setRows(Rows* rows);
    void setContentMargins(int left, int right, int bottom);

    const std::map<int, QWidget*>& builtRows() const { return built_; }
    // How many row widgets were made since the last setRows.
    int rowsMade() const { return rowsMade_; }
    int rowTop(int index);

    // Ends at the bottom of the content, measuring the rows that show there.
    void scrollToBottom();
    // The point of a built row to centre, from the row's top.
    using PointInRow = std::function<int(QWidget*)>;
    // Centres the point `pointInRow` of row `index`, animated or not.
    void scrollToRowPoint(int index, PointInRow pointInRow, bool animated);
    // Builds the rows on screen again where they stand, keeping heights and the scroll position:
    // for a change that every row draws differently, such as a switch between light and dark.
    void remakeRows();
    // Measures the built rows again on the next turn, after a row changed its content.
    void requestRelayout();
    // Lays the rows out now.
    void relayout();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;

private:
    int rowWidth() const;
    void rebuildOffsets();
    int rowAt(int offset) const;
    void updateScrollRange();
    bool measureVisibleRows(int& first, int& last);
    void placeRows(int first, int last);
    // The scroll value that centres the row's point, from the row when built, else its estimate.
    int centringValue(int index, const PointInRow& pointInRow) const;
    void settleOn(int index, const PointInRow& pointInRow);

    Rows* rows_ = nullptr;
    int leftMargin_ = 0;
    int rightMargin_ = 0;
    int bottomMargin_ = 0;
    // Per row: the height used for layout, whether it was measured, and the offsets of row tops.
    std::vector<int> heights_;
    std::vector<bool> measured_;
    std::vector<int> tops_;
    int measuredWidth_ = -1;
    std::map<int, QWidget*> built_;
    int rowsMade_ = 0;
    bool inLayout_ = false;
    bool relayoutPending_ = false;
    QPointer<QPropertyAnimation> animation_;
};

}  // namespace vellowstrand
