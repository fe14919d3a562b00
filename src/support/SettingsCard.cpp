/*
 * Creates the column on the card itself, so it lives and dies with the card, and paints the
 * surface before the border, which the fill would otherwise cover.
 */
#include "support/SettingsCard.hpp"

#include <QPainter>
#include <QVBoxLayout>

#include "ui/CardBorder.hpp"
#include "ui/DesignTokens.hpp"

namespace vellowstrand {

SettingsCard::SettingsCard(int spacing, QWidget* parent) : QWidget(parent), lines_(new QVBoxLayout(this)) {
    lines_->setContentsMargins(16, 16, 16, 16);
    lines_->setSpacing(spacing);
}

void SettingsCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), DesignTokens::surface(palette()));
    paintCardBorder(painter, QRectF(rect()), palette());
}

}  // namespace vellowstrand
