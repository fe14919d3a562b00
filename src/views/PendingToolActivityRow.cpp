/*
 * Lays out and paints a turn's tool activity when there is no message to attach it to: a mark at
 * the left and a framed footer beside it. The footer is the only child widget; frame and mark are
 * painted by the row. boxFor gives the frame for a width, and measuring, resizing and painting all
 * use it, so the footer stays inside its frame.
 */
#include "views/PendingToolActivityRow.hpp"

#include <QLayout>
#include <QPainter>
#include <QPainterPath>

#include "ui/AgentMark.hpp"
#include "ui/CardBorder.hpp"
#include "ui/DesignTokens.hpp"
#include "views/ToolActivityFooter.hpp"

namespace vellowstrand {
namespace {

constexpr int markColumn = 52;
constexpr int markSize = 28;
constexpr int spacing = 14;
constexpr int padding = 12;

}  // namespace

PendingToolActivityRow::PendingToolActivityRow(const PendingToolActivityItem& item, std::string itemID,
                                               const TranscriptRowContext& context, QWidget* parent)
    : TranscriptRow(itemID, parent),
      source_(context.source),
      footer_(new ToolActivityFooter(std::move(itemID), item.activity, true, *context.state, this)) {}

QRect PendingToolActivityRow::boxFor(int width) const {
    const int boxWidth = std::max(0, width - markColumn - spacing);
    // At width 600 the box is 534 wide and the footer gets 510. A negative answer means the
    // footer's height does not depend on width, so its size hint serves.
    int footerHeight = footer_->heightForWidth(std::max(0, boxWidth - 2 * padding));
    if (footerHeight < 0) footerHeight = footer_->sizeHint().height();
    return {markColumn + spacing, padding, boxWidth, footerHeight + 2 * padding};
}

int PendingToolActivityRow::heightForWidth(int width) const {
    // A footer 40 high gives a box from 12 to 76 and a row of 88. The mark sets the minimum: it
    // ends at 40, so no row is below 52.
    return std::max(boxFor(width).bottom() + 1, padding + markSize) + padding;
}

void PendingToolActivityRow::refresh() {
    footer_->refresh();
    updateGeometry();
    // Places the footer again even if the row keeps its size; the handler does not read its event.
    resizeEvent(nullptr);
}

void PendingToolActivityRow::resizeEvent(QResizeEvent*) {
    footer_->setGeometry(boxFor(width()).adjusted(padding, padding, -padding, -padding));
}

void PendingToolActivityRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(boxFor(width()));
    QPainterPath shape;
    shape.addRoundedRect(box, 4, 4);
    painter.fillPath(shape, DesignTokens::withOpacity(DesignTokens::label(palette()), 0.035));
    paintCardBorder(painter, box, palette());
    const QPalette colours = palette();
    const QLocale numbers = locale();
    AgentMark{source_, markSize}.paint(painter, QRectF(0, padding, markColumn, markSize), PaintContext{colours, numbers});
}

}  // namespace vellowstrand
