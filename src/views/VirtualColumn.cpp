#include "views/VirtualColumn.hpp"

#include <QEvent>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>

#include "ui/DesignTokens.hpp"

namespace vellowstrand {

VirtualColumn::VirtualColumn(QWidget* parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(24);
}

void VirtualColumn::setRows(Rows* rows) {
    if (animation_) animation_->stop();
    // At once: the rows refer to the data they were built from, which the caller replaces.
    for (auto& [index, widget] : built_) delete widget;
    built_.clear();
    rows_ = rows;
    rowsMade_ = 0;
    measuredWidth_ = -1;
    heights_.clear();
    measured_.clear();
    tops_.clear();
    verticalScrollBar()->setValue(0);
    relayout();
}

void VirtualColumn::setContentMargins(int left, int right, int bottom) {
    leftMargin_ = left;
    rightMargin_ = right;
    bottomMargin_ = bottom;
    measuredWidth_ = -1;
    relayout();
}

int VirtualColumn::rowWidth() const { return std::max(0, viewport()->width() - leftMargin_ - rightMargin_); }

void VirtualColumn::rebuildOffsets() {
    tops_.resize(heights_.size() + 1);
    tops_[0] = 0;
    for (size_t index = 0; index < heights_.size(); ++index) tops_[index + 1] = tops_[index] + heights_[index];
}

int VirtualColumn::rowAt(int offset) const {
    // The last row whose top is at or above the offset.
    const auto after = std::upper_bound(tops_.begin(), tops_.end() - 1, offset);
    return std::max(0, static_cast<int>(after - tops_.begin()) - 1);
}

int VirtualColumn::rowTop(int index) {
    if (index < 0 || index >= static_cast<int>(heights_.size())) return 0;
    return tops_[index];
}

void VirtualColumn::updateScrollRange() {
    const int content = (tops_.empty() ? 0 : tops_.back()) + bottomMargin_;
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setRange(0, std::max(0, content - viewport()->height()));
}

// Builds and measures the rows near the screen until their heights settle. Returns whether any
// row is near the screen, with its range in `first` and `last`.
bool VirtualColumn::measureVisibleRows(int& first, int& last) {
    const int width = rowWidth();
    for (int pass = 0; pass < 4; ++pass) {
        updateScrollRange();
        const int scroll = verticalScrollBar()->value();
        const int overscan = viewport()->height();
        first = rowAt(std::max(0, scroll - overscan));
        last = first - 1;
        int shiftAbove = 0;
        bool changed = false;
        for (int index = first; index < static_cast<int>(heights_.size()) && tops_[index] < scroll + viewport()->height() + overscan; ++index) {
            last = index;
            QWidget*& row = built_[index];
            if (!row) {
                row = rows_->make(index, viewport());
                ++rowsMade_;
            }
            int height = row->hasHeightForWidth() ? row->heightForWidth(width) : row->sizeHint().height();
            height = std::max(height, 0);
            measured_[index] = true;
            if (height != heights_[index]) {
                if (tops_[index] + heights_[index] <= scroll) shiftAbove += height - heights_[index];
                heights_[index] = height;
                changed = true;
            }
        }
        if (!changed) break;
        rebuildOffsets();
        updateScrollRange();
        if (shiftAbove != 0) verticalScrollBar()->setValue(verticalScrollBar()->value() + shiftAbove);
    }
    return last >= first;
}

void VirtualColumn::placeRows(int first, int last) {
    for (auto it = built_.begin(); it != built_.end();) {
        if (it->first < first || it->first > last) {
            it->second->hide();
            it->second->deleteLater();
            it = built_.erase(it);
        } else {
            ++it;
        }
    }
    const int scroll = verticalScrollBar()->value();
    for (auto& [index, row] : built_) {
        row->setGeometry(leftMargin_, tops_[index] - scroll, rowWidth(), heights_[index]);
        row->show();
    }
}

void VirtualColumn::relayout() {
    relayoutPending_ = false;
    if (inLayout_) return;
    inLayout_ = true;
    const int count = rows_ ? rows_->count() : 0;
    const int width = rowWidth();
    if (static_cast<int>(heights_.size()) != count || width != measuredWidth_) {
        // A new width makes every measurement stale; estimates stand in until rows are built.
        heights_.resize(count);
        measured_.assign(count, false);
        for (int index = 0; index < count; ++index) heights_[index] = rows_->estimateHeight(index, width);
        measuredWidth_ = width;
        rebuildOffsets();
    }
    int first = 0;
    int last = -1;
    // A column read at its end stays at its end while the rows there settle their heights.
    QScrollBar* bar = verticalScrollBar();
    const bool atEnd = bar->maximum() > 0 && bar->value() == bar->maximum();
    if (count > 0 && width > 0) {
        measureVisibleRows(first, last);
        if (atEnd && bar->value() != bar->maximum()) {
            bar->setValue(bar->maximum());
            measureVisibleRows(first, last);
        }
    } else {
        updateScrollRange();
    }
    placeRows(first, last);
    inLayout_ = false;
}

void VirtualColumn::remakeRows() {
    // Later: the event that asked for this may come from inside a row.
    for (auto& [index, widget] : built_) {
        widget->hide();
        widget->deleteLater();
    }
    built_.clear();
    relayout();
}

void VirtualColumn::requestRelayout() {
    if (relayoutPending_) return;
    relayoutPending_ = true;
    QTimer::singleShot(0, this, [this] {
        if (relayoutPending_) relayout();
    });
}

void VirtualColumn::scrollToBottom() {
    if (animation_) animation_->stop();
    // Measuring the rows at the end changes the content's height; aim again until it holds.
    QScrollBar* bar = verticalScrollBar();
    for (int pass = 0; pass < 8; ++pass) {
        bar->setValue(bar->maximum());
        relayout();
        if (bar->value() == bar->maximum()) break;
    }
}

int VirtualColumn::centringValue(int index, const PointInRow& pointInRow) const {
    const auto built = built_.find(index);
    const int point = built != built_.end() ? pointInRow(built->second) : heights_[index] / 2;
    return std::clamp(tops_[index] + point - viewport()->height() / 2, 0, verticalScrollBar()->maximum());
}

void VirtualColumn::settleOn(int index, const PointInRow& pointInRow) {
    // Each position builds and measures the rows there, which moves the row: aim until it holds.
    QScrollBar* bar = verticalScrollBar();
    for (int pass = 0; pass < 8; ++pass) {
        const int target = centringValue(index, pointInRow);
        if (pass > 0 && bar->value() == target) break;
        bar->setValue(target);
        relayout();
    }
}

void VirtualColumn::scrollToRowPoint(int index, PointInRow pointInRow, bool animated) {
    if (index < 0 || index >= static_cast<int>(heights_.size())) return;
    if (animation_) animation_->stop();
    QScrollBar* bar = verticalScrollBar();
    const int start = bar->value();
    settleOn(index, pointInRow);
    if (!animated || !DesignTokens::animationsEnabled()) return;
    const int target = bar->value();
    bar->setValue(start);
    animation_ = new QPropertyAnimation(bar, "value", this);
    animation_->setDuration(static_cast<int>(DesignTokens::quickEaseOut.duration.count()));
    animation_->setEasingCurve(DesignTokens::quickEaseOut.curve);
    animation_->setStartValue(start);
    animation_->setEndValue(target);
    // The rows the scroll passes are measured as it goes, which moves the row: follow it, and
    // land on it exactly once the animation ends.
    // A new end value moves the scroll at once, which measures rows and emits valueChanged again
    // from inside setEndValue: that nested call is left to the next frame, or the re-aiming could
    // recurse until the stack runs out.
    QPropertyAnimation* animation = animation_;
    connect(animation, &QVariantAnimation::valueChanged, this, [this, animation, index, pointInRow] {
        const int aim = centringValue(index, pointInRow);
        const QSignalBlocker quiet(animation);
        if (animation->endValue().toInt() != aim) animation->setEndValue(aim);
    });
    connect(animation, &QAbstractAnimation::finished, this, [this, index, pointInRow] { settleOn(index, pointInRow); });
    animation_->start(QAbstractAnimation::DeleteWhenStopped);
}

void VirtualColumn::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void VirtualColumn::scrollContentsBy(int, int) { relayout(); }

bool VirtualColumn::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) {
        requestRelayout();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

}  // namespace vellowstrand
