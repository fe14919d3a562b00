/*
 * Sets a stretching text column beside a fixed-width control box, and registers the row and the
 * box with the frame collector under the same key. Pages also call trailingBox() themselves, to
 * put a control in a narrower box before handing it to the row. After construction the detail text
 * can still change through setDetail().
 */
#include "support/SettingsRow.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "support/LayoutFrameCollector.hpp"
#include "support/ToneLabel.hpp"
#include "ui/DesignTokens.hpp"

namespace vellowstrand {

// The stretch on the left takes the slack: a button 90 wide in a box of 150 gets 60 of empty space
// before it. Adding the control to the layout makes it a child of the box.
QWidget* trailingBox(QWidget* control, int width, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setFixedWidth(width);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(1);
    control->setMaximumWidth(width);
    layout->addWidget(control, 0, Qt::AlignRight | Qt::AlignVCenter);
    return box;
}

SettingsRow::SettingsRow(const QString& key, const QString& title, const QString& detail, QWidget* control,
                         LayoutFrameCollector& frames, QWidget* parent)
    : QWidget(parent) {
    setMinimumHeight(minimumHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);

    // The text block keeps its lines together, centred in the row however tall the row grows.
    auto* textBlock = new QWidget;
    textBlock->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto* text = new QVBoxLayout(textBlock);
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(5);
    text->addWidget(new ToneLabel(title, TextStyles::subheadline(QFont::DemiBold), ToneLabel::Tone::primary));
    detail_ = new ToneLabel(detail, TextStyles::caption(), ToneLabel::Tone::secondary);
    detail_->setWordWrap(true);
    text->addWidget(detail_);

    // A page's own 150-wide box ends up inside this 160-wide one, right-aligned, with 10 left over
    // on its left.
    controlBox_ = trailingBox(control, controlBoxWidth);

    auto* layout = new QHBoxLayout(this);
    // The row's own vertical room comes from its minimum height; the margins keep wrapped details
    // off the hairlines.
    layout->setContentsMargins(0, 12, 0, 12);
    layout->setSpacing(24);
    layout->addWidget(textBlock, 1, Qt::AlignVCenter);
    layout->addWidget(controlBox_, 0, Qt::AlignVCenter);

    frames.report(*this, QStringLiteral("row.") + key);
    frames.report(*controlBox_, QStringLiteral("control.") + key);
}

void SettingsRow::setDetail(const QString& detail) { detail_->setText(detail); }

QString SettingsRow::detail() const { return detail_->text(); }

void SettingsRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(QRectF(0, 0, width(), 1), DesignTokens::hairline(palette()));
}

}  // namespace vellowstrand
