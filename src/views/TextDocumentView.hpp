#pragma once

#include <QTextBrowser>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace vellowstrand {

// Shows a built document (rendered Markdown, or plain code and tool text) as selectable text
// sized to its width. It never navigates: a click on
// a link opens it through the desktop only when it is an absolute http, https or mailto address.
// Its context menu copies the selection, selects all, and copies the whole text (a document may
// show only the beginning of a long one).
class TextDocumentView : public QTextBrowser {
    Q_OBJECT
public:
    explicit TextDocumentView(std::shared_ptr<QTextDocument> document, QWidget* parent = nullptr);

    // Shows another document in place of the one shown, measured afresh.
    void showDocument(std::shared_ptr<QTextDocument> document);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

    // What the menu's "Copy Whole Text" copies: the text the document shows all or the beginning
    // of. Without it, the document's own text.
    void setWholeText(std::function<QString()> wholeText) { wholeText_ = std::move(wholeText); }

    // The click on a link, as the view handles it.
    static void activate(const QUrl& url);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The preferred width before the first measurement: wider than any screen.
    static constexpr int unmeasuredWidth = 100000;
    static constexpr size_t rememberedWidths = 4;
    // UI thread only.
    static inline int lastMeasuredWidth_ = 0;

    int layoutWidth() const;

    // Shared with the transcript's document cache, which outlives the row.
    std::shared_ptr<QTextDocument> document_;
    std::function<QString()> wholeText_;
    mutable QSize measured_{0, 0};
    // Heights at the last widths measured, oldest first.
    mutable std::vector<std::pair<int, int>> heights_;
};

}  // namespace vellowstrand
