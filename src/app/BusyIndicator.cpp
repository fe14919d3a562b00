/*
 * Draws a three-quarter arc that a timer turns clockwise, running the timer only between the show
 * and hide events.
 */
#include "app/BusyIndicator.hpp"

#include <QPainter>
#include <QTimer>

#include "views/ViewColors.hpp"

namespace vellowstrand {

BusyIndicator::BusyIndicator(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
    setFixedSize(sizeHint());
    timer_->setInterval(50);
    connect(timer_, &QTimer::timeout, this, [this] {
        // Twelve steps of 30 degrees at 50 ms make one turn in about 600 ms.
        angle_ = (angle_ + 30) % 360;
        update();
    });
}

void BusyIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(ViewColors::secondary(palette()), 3);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // Qt counts sixteenths of a degree, anticlockwise when positive: angle 30 starts at -480.
    painter.drawArc(QRectF(rect()).adjusted(4, 4, -4, -4), -angle_ * 16, 270 * 16);
}

void BusyIndicator::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    timer_->start();
}

void BusyIndicator::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_->stop();
}

}  // namespace vellowstrand
