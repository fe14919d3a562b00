/*
 * Shows a symbol above a title and a description, centred in the pane. The two labels are laid out
 * by Qt, while the symbol is painted at a position taken from the title, so it follows the labels
 * as they move.
 */
#include "views/PlaceholderView.hpp"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/Artwork.hpp"
#include "ui/DesignFonts.hpp"
#include "ui/DesignTokens.hpp"
#include "views/PlainLabel.hpp"

namespace vellowstrand {

PlaceholderView::PlaceholderView(QWidget* parent)
    : QWidget(parent),
      title_(makePlainLabel(QString(), DesignFonts::system(15, QFont::Bold), DesignTokens::label, this)),
      description_(makePlainLabel(QString(), DesignFonts::body(), DesignTokens::secondaryLabel, this)) {
    auto* column = new QVBoxLayout(this);
    column->addStretch(1);
    // Room for the painted symbol, which no layout item represents; paintEvent relies on the same
    // 48 pixels.
    column->addSpacing(48);
    for (QLabel* label : {title_, description_}) {
        label->setAlignment(Qt::AlignHCenter);
        label->setWordWrap(true);
        column->addWidget(label);
    }
    description_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addStretch(1);
}

// Replaces the content but leaves visibility alone. The name hides QWidget::show(), so callers use
// setVisible to reveal the widget.
void PlaceholderView::show(const QString& symbol, const QString& title, const QString& description) {
    symbol_ = symbol;
    title_->setText(title);
    description_->setText(description);
    update();
}

QString PlaceholderView::title() const { return title_->text(); }
QString PlaceholderView::description() const { return description_->text(); }

void PlaceholderView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect titleRect = title_->geometry();
    // The symbol starts 48 above the title and is 36 high, which leaves a gap of 12.
    Artwork::paint(painter, symbol_, QRectF(width() / 2.0 - 18, titleRect.top() - 48, 36, 36),
                   DesignTokens::secondaryLabel(palette()));
}

}  // namespace vellowstrand
