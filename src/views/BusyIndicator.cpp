/*
 * Shows a spinning arc over a full ring. The timer advances the angle and asks for a repaint; it
 * runs between the show and hide events, so a hidden indicator causes no wake-ups.
 */
#include "views/BusyIndicator.hpp"

#include <QPainter>
#include <QTimer>

#include "ui/DesignTokens.hpp"

namespace vellowstrand {

BusyIndicator::BusyIndicator(int size, QWidget* parent) : QWidget(parent), size_(size), timer_(new QTimer(this)) {
    setFixedSize(size, size);
    timer_->setInterval(50);
    connect(timer_, &QTimer::timeout, this, [this] {
        // Twelve steps of 30 degrees at 50 ms make a turn in about 600 ms.
        angle_ = (angle_ + 30) % 360;
        update();
    });
    setAccessibleName(QStringLiteral("Loading"));
}

void BusyIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal width = std::max(2.0, size_ / 9.0);
    const QRectF arc = QRectF(rect()).adjusted(width, width, -width, -width);
    painter.setPen(QPen(DesignTokens::hairline(palette()), width));
    painter.drawEllipse(arc);
    painter.setPen(QPen(DesignTokens::secondaryLabel(palette()), width, Qt::SolidLine, Qt::RoundCap));
    // Angles are in sixteenths of a degree and grow anticlockwise, so the negated start turns the
    // arc clockwise.
    painter.drawArc(arc, -angle_ * 16, 100 * 16);
}

void BusyIndicator::showEvent(QShowEvent*) {
    // Asked at each show; with animations off the arc is still drawn but stands still.
    if (DesignTokens::animationsEnabled()) timer_->start();
}

void BusyIndicator::hideEvent(QHideEvent*) { timer_->stop(); }

}  // namespace vellowstrand
