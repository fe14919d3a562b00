#include "views/PlaceholderView.hpp"

#include <QLabel>
#include <QVBoxLayout>

#include "views/ViewColors.hpp"

namespace vellowstrand {

PlaceholderView::PlaceholderView(Symbol symbol, QWidget* parent)
    : QWidget(parent), icon_(new QLabel(this)), title_(new QLabel(this)), description_(new QLabel(this)) {
    icon_->setPixmap(symbolIcon(symbol, ViewColors::secondary(palette()), 36).pixmap(36, 36));
    icon_->setAlignment(Qt::AlignCenter);
    for (QLabel* label : {title_, description_}) {
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
    }
    QFont titleFont = title_->font();
    titleFont.setPixelSize(17);
    titleFont.setWeight(QFont::Bold);
    title_->setFont(titleFont);
    QPalette secondary = description_->palette();
    secondary.setColor(QPalette::WindowText, ViewColors::secondary(palette()));
    description_->setPalette(secondary);
    description_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(8);
    layout->addStretch(1);
    layout->addWidget(icon_);
    layout->addWidget(title_);
    layout->addWidget(description_);
    layout->addStretch(1);
}

void PlaceholderView::setTexts(const std::string& title, const std::string& description) {
    title_->setText(QString::fromStdString(title));
    description_->setText(QString::fromStdString(description));
    description_->setVisible(!description.empty());
}

QString PlaceholderView::title() const { return title_->text(); }

QString PlaceholderView::description() const { return description_->text(); }

}  // namespace vellowstrand
