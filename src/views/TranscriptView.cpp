#include "views/TranscriptView.hpp"

#include <QEvent>
#include <QTimer>

#include "ui/SubtleVerticalScroller.hpp"
#include "views/MessageBubbleRow.hpp"
#include "views/PendingToolActivityRow.hpp"

namespace vellowstrand {
namespace {

// Wrapped text at about 8.5 pixels per character of 16-pixel prose.
int estimatedTextHeight(const TextShape& shape, int width, int lineHeight, double characterWidth) {
    return shape.lines(std::max(TextShape::minimumPerLine, static_cast<int>(width / characterWidth))) * lineHeight;
}

}  // namespace

TranscriptView::TranscriptView(QWidget* parent)
    : VirtualColumn(parent), rowsAppearance_(DesignTokens::appearance(palette())) {
    setContentMargins(28, 28, 48 + 1);
    installSubtleScrollIndicator(*this);
    connect(&state_, &TranscriptViewState::itemChanged, this, &TranscriptView::refreshItem);
}

void TranscriptView::setContent(std::shared_ptr<const SessionDetailContent> content, ToolBlockLoader loader,
                                std::optional<std::string> highlightedBlockID) {
    // The old rows go before the transcript they show.
    setRows(nullptr);
    content_ = std::move(content);
    state_.reset(std::move(loader));
    context_ = {content_ ? content_->session().source : SourceKind::claudeCode, std::move(highlightedBlockID), &state_};
    setRows(this);
}

void TranscriptView::setHighlightedBlockID(std::optional<std::string> blockID) {
    context_.highlightedBlockID = std::move(blockID);
    for (const auto& [index, widget] : builtRows()) {
        static_cast<TranscriptRow*>(widget)->setHighlightedBlockID(context_.highlightedBlockID);
    }
}

void TranscriptView::scrollToBlock(const std::string& blockID, bool animated) {
    if (!content_) return;
    const int index = content_->itemIndexOfBlock(blockID);
    if (index < 0) return;
    scrollToRowPoint(
        index,
        // Kept by the animation, which asks again as the rows it passes are measured.
        [blockID](QWidget* row) {
            const auto center = static_cast<TranscriptRow*>(row)->blockCenter(blockID);
            return center.value_or(row->height() / 2);
        },
        animated);
}

// Rows take some colours when they are built (their Markdown documents, the colours of code and
// tool text): a switch between light and dark builds the rows on screen again.
void TranscriptView::changeEvent(QEvent* event) {
    VirtualColumn::changeEvent(event);
    if (event->type() != QEvent::PaletteChange) return;
    const Appearance appearance = DesignTokens::appearance(palette());
    if (appearance == rowsAppearance_) return;
    rowsAppearance_ = appearance;
    // Next turn: the viewport and the rows take the new palette only after this event.
    QTimer::singleShot(0, this, [this] { remakeRows(); });
}

void TranscriptView::showEvent(QShowEvent* event) {
    VirtualColumn::showEvent(event);
    state_.setHidden(false);
}

// A hidden transcript (its window hidden or closed) builds none of its Markdown.
void TranscriptView::hideEvent(QHideEvent* event) {
    VirtualColumn::hideEvent(event);
    state_.setHidden(true);
}

int TranscriptView::count() const { return content_ ? static_cast<int>(content_->transcriptItems().size()) : 0; }

QWidget* TranscriptView::make(int index, QWidget* parent) {
    const TranscriptItem& item = content_->transcriptItems()[index];
    if (const auto* message = std::get_if<TranscriptMessageItem>(&item)) {
        return new MessageBubbleRow(*message, context_, parent);
    }
    return new PendingToolActivityRow(std::get<PendingToolActivityItem>(item), transcriptItemID(item), context_, parent);
}

int TranscriptView::estimateHeight(int index, int width) const {
    const TranscriptItem& item = content_->transcriptItems()[index];
    const auto* message = std::get_if<TranscriptMessageItem>(&item);
    if (!message) return 90;
    const bool isUser = message->message.role == MessageRole::user;
    const int textWidth = isUser ? std::min(720, width - 72) - 30 : width - 66 - 30;
    int height = isUser ? 28 + 22 : 36 + 24;
    const std::vector<TextShape>& shapes = content_->blockShapes(index);
    for (size_t block = 0; block < shapes.size(); ++block) {
        height += message->message.blocks[block].type == ContentBlockType::code
                      ? 24 + 19 + estimatedTextHeight(shapes[block], textWidth - 24, 16, 7.8)
                      : estimatedTextHeight(shapes[block], textWidth, 22, 8.5) + 10;
    }
    if (message->toolActivity) height += 13 + 22 + 12;
    return height;
}

void TranscriptView::refreshItem(const QString& itemID) {
    const std::string id = itemID.toStdString();
    for (const auto& [index, widget] : builtRows()) {
        auto* row = static_cast<TranscriptRow*>(widget);
        if (row->itemID() == id) row->refresh();
    }
    requestRelayout();
}

}  // namespace vellowstrand
