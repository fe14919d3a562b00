#include "views/IndicatorlessHorizontalScrollArea.hpp"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace vellowstrand {

double scrolledHorizontalOffset(double offset, double delta, double documentWidth, double visibleWidth) {
    const double largest = std::max(documentWidth - visibleWidth, 0.0);
    const double target = offset + delta;
    return target <= 0 ? 0 : std::min(target, largest);
}

IndicatorlessHorizontalScrollArea::IndicatorlessHorizontalScrollArea(HorizontalScrollCommand command, QWidget* parent)
    : QScrollArea(parent), lastCommandSequence_(command.sequence) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // No background of its own: the header shows through.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void IndicatorlessHorizontalScrollArea::setContent(QWidget* content) {
    setWidget(content);
    // setWidget turns the background on; the strip has none of its own.
    content->setAutoFillBackground(false);
    content->installEventFilter(this);
    layoutContent();
}

void IndicatorlessHorizontalScrollArea::contentChanged() { layoutContent(); }

void IndicatorlessHorizontalScrollArea::layoutContent() {
    QWidget* content = widget();
    if (content == nullptr) {
        return;
    }
    const QSize fitting = content->sizeHint().expandedTo(content->minimumSizeHint());
    content->resize(fitting.width(), std::max(fitting.height(), viewport()->height()));
}

void IndicatorlessHorizontalScrollArea::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    layoutContent();
}

bool IndicatorlessHorizontalScrollArea::eventFilter(QObject* watched, QEvent* event) {
    // The content asks for a new layout when its chips change (another chip selected).
    if (watched == widget() && event->type() == QEvent::LayoutRequest) {
        layoutContent();
    }
    return QScrollArea::eventFilter(watched, event);
}

void IndicatorlessHorizontalScrollArea::apply(const HorizontalScrollCommand& command) {
    if (command.sequence == lastCommandSequence_) {
        return;
    }
    lastCommandSequence_ = command.sequence;
    layoutContent();
    if (widget() == nullptr) {
        return;
    }
    scrollBy(command.delta);
}

void IndicatorlessHorizontalScrollArea::scrollBy(double delta) {
    const double offset =
        scrolledHorizontalOffset(horizontalScrollBar()->value(), delta, widget()->width(), viewport()->width());
    horizontalScrollBar()->setValue(static_cast<int>(std::lround(offset)));
}

void IndicatorlessHorizontalScrollArea::wheelEvent(QWheelEvent* event) {
    // Whichever way the wheel turns, the strip moves sideways: a trackpad's pixels as they come, a
    // wheel's notches as the desktop's lines of the bar's step.
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    double distance = 0;
    if (!pixels.isNull()) {
        distance = pixels.x() != 0 ? pixels.x() : pixels.y();
    } else {
        const int notches = angle.x() != 0 ? angle.x() : angle.y();
        distance = notches / 120.0 * QApplication::wheelScrollLines() * horizontalScrollBar()->singleStep();
    }
    if (distance == 0 || widget() == nullptr) {
        event->ignore();
        return;
    }
    // Turning the wheel away (a positive delta) shows what lies to the left, as a vertical list
    // shows what lies above.
    scrollBy(-distance);
    event->accept();
}

void IndicatorlessHorizontalScrollArea::scrollToShow(QWidget* child) {
    // The chips' own layout may still wait to place a chip whose weight just changed.
    if (widget() != nullptr && widget()->layout() != nullptr) {
        widget()->layout()->activate();
    }
    layoutContent();
    ensureWidgetVisible(child, 0, 0);
}

int IndicatorlessHorizontalScrollArea::horizontalOffset() const { return horizontalScrollBar()->value(); }

}  // namespace vellowstrand
