/*
 * Builds the small painted and styled widgets that gallery scenes are put together from.
 * PaintedBox and Card read the palette at each paint, whereas a caption copies its colour when it
 * is created, so the application palette must be set before captions are built. The functions
 * return widgets without a parent, which the caller has to place in a layout or own.
 */
#include "tools/screenshots/SceneWidgets.hpp"

#include <QLabel>
#include <QLayout>
#include <QPainter>

#include "ui/CardBorder.hpp"
#include "ui/DesignFonts.hpp"
#include "ui/DesignTokens.hpp"

namespace vellowstrand::screenshots {

PaintedBox::PaintedBox(QSize size, Painter painter, QWidget* parent) : QWidget(parent), painter_(std::move(painter)) {
    setFixedSize(size);
}

void PaintedBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter_(painter, QRectF(rect()), *this);
}

Card::Card(QLayout* content, QWidget* parent) : QWidget(parent) { setLayout(content); }

void Card::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), DesignTokens::surface(palette()));
    paintCardBorder(painter, QRectF(rect()), palette());
}

QWidget* divider(Qt::Orientation orientation, int inset, int length) {
    const bool across = orientation == Qt::Horizontal;
    auto* line = new PaintedBox(QSize(1, 1), [across, inset](QPainter& painter, const QRectF& frame, const QWidget& host) {
        const QColor colour = DesignTokens::hairline(host.palette());
        if (across) {
            // The line starts after the inset and runs to the far edge: a width of 100 with an
            // inset of 12 paints from 12 to 100.
            painter.fillRect(QRectF(frame.left() + inset, frame.top(), frame.width() - inset, 1), colour);
        } else {
            painter.fillRect(QRectF(frame.left(), frame.top() + inset, 1, frame.height() - inset), colour);
        }
    });
    // These limits replace the fixed 1 by 1 size set by the PaintedBox constructor. An inset of 12
    // gives a minimum width of 13, so one pixel of line is left; a vertical length of 20 fixes the
    // height, while 0 lets it grow.
    line->setMinimumSize(across ? QSize(inset + 1, 1) : QSize(1, length > 0 ? length : 1));
    line->setMaximumSize(across ? QSize(QWIDGETSIZE_MAX, 1) : QSize(1, length > 0 ? length : QWIDGETSIZE_MAX));
    line->setSizePolicy(across ? QSizePolicy::Expanding : QSizePolicy::Fixed,
                        across ? QSizePolicy::Fixed : QSizePolicy::Expanding);
    return line;
}

QLabel* caption(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(DesignFonts::system(11, QFont::DemiBold));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, DesignTokens::secondaryLabel(palette));
    label->setPalette(palette);
    return label;
}

QWidget* galleryPage(QLayout* content) {
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    page->setBackgroundRole(QPalette::Window);
    content->setContentsMargins(20, 20, 20, 20);
    page->setLayout(content);
    return page;
}

}  // namespace vellowstrand::screenshots
