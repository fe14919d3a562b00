#include "views/PlaceholderView.hpp"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "views/SymbolPainter.hpp"
#include "views/TranscriptTokens.hpp"

namespace vellowstrand {

PlaceholderView::PlaceholderView(QWidget* parent)
    : QWidget(parent), title_(new QLabel(this)), description_(new QLabel(this)) {
    auto* column = new QVBoxLayout(this);
    column->addStretch(1);
    column->addSpacing(48);
    for (QLabel* label : {title_, description_}) {
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignHCenter);
        label->setWordWrap(true);
        column->addWidget(label);
    }
    title_->setFont(TranscriptTokens::font(15, QFont::Bold));
    description_->setFont(TranscriptTokens::body());
    description_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette secondary = description_->palette();
    secondary.setColor(QPalette::WindowText, TranscriptTokens::secondary(secondary));
    description_->setPalette(secondary);
    column->addStretch(1);
}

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
    paintSymbol(painter, symbol_, QRectF(width() / 2.0 - 18, titleRect.top() - 48, 36, 36),
                TranscriptTokens::secondary(palette()));
}

}  // namespace vellowstrand
