#include "views/TextDocumentView.hpp"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "views/MarkdownDocument.hpp"
#include "views/UrlOpener.hpp"

namespace vellowstrand {

TextDocumentView::TextDocumentView(std::shared_ptr<QTextDocument> document, QWidget* parent)
    : QTextBrowser(parent) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    setFocusPolicy(Qt::ClickFocus);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setViewportMargins(0, 0, 0, 0);
    // The width comes from the row that measures the view (heightForWidth), never from a resize:
    // every width given to a document lays all of it out again.
    setLineWrapMode(QTextEdit::FixedPixelWidth);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    connect(this, &QTextBrowser::anchorClicked, this, &TextDocumentView::activate);
    showDocument(std::move(document));
}

void TextDocumentView::showDocument(std::shared_ptr<QTextDocument> document) {
    if (document == document_) return;
    // Kept until the editor has let go of it.
    const std::shared_ptr<QTextDocument> previous = std::exchange(document_, std::move(document));
    const int width = layoutWidth();
    heights_.clear();
    measured_ = QSize(0, 0);
    // QTextEdit lays its document out at this width when it is given one.
    if (document_->textWidth() != width) document_->setTextWidth(width);
    setLineWrapColumnOrWidth(width);
    setDocument(document_.get());
    updateGeometry();
}

void TextDocumentView::activate(const QUrl& url) {
    if (isOpenableLink(url)) {
        UrlOpener::current().open(url);
    }
}

// Each width given to a document lays all of it out again, and layouts ask for heights at many
// widths while a row settles (the preferred widths of the labels beside the text, the sizes
// widgets have before they are placed): the heights are kept per width, and before the view was
// measured its preferred width is one no layout gives, which it answers without laying out.
int TextDocumentView::heightForWidth(int width) const {
    // No width yet (a row not placed): laying text out in no width would give every character a
    // line of its own.
    if (width < 1 || width >= unmeasuredWidth) return measured_.height();
    for (const auto& [measuredWidth, height] : heights_) {
        if (measuredWidth == width) {
            measured_ = QSize(measuredWidth, height);
            return height;
        }
    }
    if (document_->textWidth() != width) document_->setTextWidth(width);
    measured_ = QSize(width, static_cast<int>(std::ceil(document_->size().height())));
    lastMeasuredWidth_ = width;
    if (heights_.size() == rememberedWidths) heights_.erase(heights_.begin());
    heights_.emplace_back(measured_.width(), measured_.height());
    return measured_.height();
}

// QTextEdit lays a document out when it is given one, and a table whole: at the width it will be
// measured at, that layout is the only one. A document measured before keeps its width; one
// replacing another (its rendering, a new theme) takes the width the view was measured at; a new
// view guesses the width the last text view was measured at (a transcript's messages share one).
// Before any measurement, a width where a layout costs a line per paragraph, not per character.
int TextDocumentView::layoutWidth() const {
    if (document_->textWidth() > 0) return static_cast<int>(document_->textWidth());
    if (measured_.width() > 0) return measured_.width();
    if (lastMeasuredWidth_ > 0) return lastMeasuredWidth_;
    return unmeasuredWidth;
}

// The last measurement: a layout asks for it at widths the view is never given.
QSize TextDocumentView::sizeHint() const {
    return measured_.width() > 0 ? measured_ : QSize(unmeasuredWidth, 0);
}

void TextDocumentView::paintEvent(QPaintEvent* event) {
    // A height asked at another width after this one was measured left the text laid out there;
    // a width never measured (a size the view has for a moment) lays nothing out.
    if (document_->textWidth() != width() && std::any_of(heights_.begin(), heights_.end(), [this](const auto& measured) {
            return measured.first == width();
        })) {
        document_->setTextWidth(width());
    }
    QTextBrowser::paintEvent(event);
}

// Shown without waiting for a choice: the menu deletes itself when it closes.
void TextDocumentView::contextMenuEvent(QContextMenuEvent* event) {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* copySelection = menu->addAction(QStringLiteral("Copy"), this, &QTextEdit::copy);
    copySelection->setEnabled(textCursor().hasSelection());
    menu->addAction(QStringLiteral("Select All"), this, &QTextEdit::selectAll);
    menu->addSeparator();
    menu->addAction(QStringLiteral("Copy Whole Text"), this, [this] {
        QGuiApplication::clipboard()->setText(wholeText_ ? wholeText_() : document()->toPlainText());
    });
    menu->popup(event->globalPos());
    event->accept();
}

void TextDocumentView::wheelEvent(QWheelEvent* event) {
    // The transcript scrolls, never a block of it.
    event->ignore();
}

void TextDocumentView::resizeEvent(QResizeEvent* event) {
    QTextBrowser::resizeEvent(event);
    // Keep the text at the origin: nothing inside a block ever scrolls.
    verticalScrollBar()->setValue(0);
}

}  // namespace vellowstrand
