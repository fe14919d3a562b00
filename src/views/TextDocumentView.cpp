#include "views/TextDocumentView.hpp"

#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

#include "views/MarkdownDocument.hpp"
#include "views/UrlOpener.hpp"

namespace vellowstrand {

TextDocumentView::TextDocumentView(std::shared_ptr<QTextDocument> document, QWidget* parent)
    : QTextBrowser(parent), document_(std::move(document)) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    setContextMenuPolicy(Qt::NoContextMenu);
    setFocusPolicy(Qt::ClickFocus);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setViewportMargins(0, 0, 0, 0);
    setDocument(document_.get());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    connect(this, &QTextBrowser::anchorClicked, this, &TextDocumentView::activate);
}

void TextDocumentView::activate(const QUrl& url) {
    if (isOpenableLink(url)) {
        UrlOpener::current().open(url);
    }
}

int TextDocumentView::heightForWidth(int width) const {
    document_->setTextWidth(width);
    return static_cast<int>(std::ceil(document_->size().height()));
}

QSize TextDocumentView::sizeHint() const {
    const int width = this->width() > 0 ? this->width() : 400;
    return {width, heightForWidth(width)};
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
