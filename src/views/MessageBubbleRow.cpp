/*
 * Builds and paints one message of the transcript. The row makes a card for each block of the
 * message and stacks the cards, with any tool footer, inside one content widget, while the time
 * label stays outside it. A single function, geometryFor, turns a width into all the rectangles;
 * measuring, resizing and painting each call it, so what is drawn lines up with where the children
 * sit. Documents come from the shared view state, and refresh pulls newer ones in and measures
 * again. The row and its cards refer to the item rather than copy it, so the item must outlive
 * them.
 */
#include "views/MessageBubbleRow.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "ui/AgentMark.hpp"
#include "ui/CardBorder.hpp"
#include "ui/DesignFonts.hpp"
#include "ui/DesignTokens.hpp"
#include "ui/Hairline.hpp"
#include "ui/SymbolImage.hpp"
#include "views/MarkdownDocument.hpp"
#include "views/PlainLabel.hpp"
#include "views/SessionHeaderText.hpp"
#include "views/TextDocumentView.hpp"
#include "views/ToolActivityFooter.hpp"
#include "views/TranscriptViewState.hpp"

namespace vellowstrand {

// The emphasis of a search hit takes the accent's foreground tone: in a dark palette the accent
// itself vanishes against the bubbles.
//
// One block: prose as rendered Markdown; code verbatim under a header with its name and a
// "Truncated" badge, in a framed card.
class BlockCard : public QWidget {
public:
    // Prose leaves early with a bare layout, since the bubble around it already gives the padding.
    // The layout has to be installed before showMarkdown runs, because that method adds its view
    // through layout().
    BlockCard(const std::string& itemID, const PreviewBlock& block, bool isUser, TranscriptViewState& state, QWidget* parent)
        : QWidget(parent), itemID_(itemID), block_(block), isCode_(block.type == ContentBlockType::code), isUser_(isUser) {
        auto* column = new QVBoxLayout(this);
        column->setSpacing(7);
        if (!isCode_) {
            column->setContentsMargins(0, 0, 0, 0);
            showMarkdown(state);
            return;
        }
        column->setContentsMargins(12, 12, 12, 12);
        auto* header = new QHBoxLayout;
        header->setSpacing(6);
        const QFont headerFont = DesignFonts::caption(QFont::DemiBold);
        const auto label = [&](const QString& text, DesignTokens::PaletteColor colour) {
            return makePlainLabel(text, headerFont, colour, this);
        };
        header->addWidget(new PaintedView<SymbolImage>({QStringLiteral("chevron.left.forwardslash.chevron.right"), 12}, this));
        header->addWidget(label(block.toolName ? QString::fromStdString(*block.toolName) : QStringLiteral("Code"),
                                DesignTokens::secondaryLabel));
        header->addStretch(1);
        // Stored cut, or too long to show whole.
        PlainDocument shown = buildPlainDocument(block.content, DesignFonts::monospaced(DesignFonts::bodyPixelSize));
        if (block.truncated || shown.truncated) header->addWidget(label(QStringLiteral("Truncated"), DesignTokens::orange));
        column->addLayout(header);
        // The label colour serves the user's bubble and the agent's card alike: on this desktop it
        // is the primary text colour too.
        auto* code = new TextDocumentView(std::move(shown.document), this);
        // The view gets a callable reading the block instead of its own document, because that
        // document may hold only the beginning. The capture refers to the caller's block, not to a
        // local, so it stays valid after the constructor as long as the item lives.
        code->setWholeText([&block] { return QString::fromStdString(block.content); });
        QPalette codePalette = code->palette();
        codePalette.setColor(QPalette::Text, DesignTokens::label(codePalette));
        code->setPalette(codePalette);
        column->addWidget(code);
    }

    const std::string& blockID() const { return block_.id; }

    // Shows the block's document again when the state holds a newer one: its rendering, arrived
    // after the Markdown as written was shown.
    void refresh(TranscriptViewState& state) {
        if (!isCode_) showMarkdown(state);
    }
    void setHighlighted(bool highlighted) {
        // An unchanged state returns before update(), so moving the highlight repaints just the
        // cards that gain or lose it.
        if (highlighted_ == highlighted) return;
        highlighted_ = highlighted;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!isCode_) {
            // Prose has no frame to recolour, so a hit is shown as an 8% wash over the whole card;
            // code shows it by the colour of its border.
            if (highlighted_) painter.fillRect(rect(), DesignTokens::withOpacity(DesignTokens::accentForeground(palette()), 0.08));
            return;
        }
        painter.fillRect(rect(), DesignTokens::withOpacity(DesignTokens::label(palette()), 0.045));
        if (highlighted_) {
            paintCardBorder(painter, QRectF(rect()), DesignTokens::accentForeground(palette()));
        } else {
            paintCardBorder(painter, QRectF(rect()), palette());
        }
    }

private:
    // Serves both the first display and later refreshes. The first call creates the view; later
    // calls compare document pointers and swap only when the state returns a different object, so
    // an unchanged document costs no new layout.
    void showMarkdown(TranscriptViewState& state) {
        std::shared_ptr<QTextDocument> document = state.markdownDocument(itemID_, block_, isUser_, palette());
        if (!text_) {
            text_ = new TextDocumentView(std::move(document), this);
            text_->setWholeText([this] { return QString::fromStdString(block_.content); });
            layout()->addWidget(text_);
        } else if (text_->document() != document.get()) {
            text_->showDocument(std::move(document));
            // The row measures the card again.
            updateGeometry();
        }
    }

    // Both references point into the message item that the row was built from, so a card must not
    // outlive that item.
    const std::string& itemID_;
    const PreviewBlock& block_;
    const bool isCode_;
    const bool isUser_;
    // Stays null in a code card, whose view is set up once in the constructor and never swapped.
    TextDocumentView* text_ = nullptr;
    bool highlighted_ = false;
};

namespace {

// Widths in pixels: userGap stays free to the left of a user's bubble, and markColumn is the strip
// at the left of an agent's row that holds the mark and the time.
constexpr int userGap = 72;
constexpr int userMaxWidth = 720;
constexpr int markColumn = 52;
constexpr int markSize = 28;
constexpr int agentSpacing = 14;

}  // namespace

MessageBubbleRow::MessageBubbleRow(const TranscriptMessageItem& item, const TranscriptRowContext& context, QWidget* parent)
    : TranscriptRow(item.message.id, parent),
      item_(item),
      isUser_(item.message.role == MessageRole::user),
      source_(context.source),
      highlightedBlockID_(context.highlightedBlockID),
      state_(context.state) {
    content_ = new QWidget(this);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* cards = new QVBoxLayout;
    cards->setSpacing(10);
    for (const auto& block : item.message.blocks) {
        auto* card = new BlockCard(item.message.id, block, isUser_, *context.state, content_);
        cards_.push_back(card);
        cards->addWidget(card);
    }
    column->addLayout(cards);
    // The footer is for agent messages that carry tool activity; in other rows footer_ stays null,
    // which refresh checks.
    if (!isUser_ && item.toolActivity) {
        column->addWidget(new Hairline(Qt::Horizontal, content_));
        footer_ = new ToolActivityFooter(item.message.id, *item.toolActivity, false, *context.state, content_);
        column->addWidget(footer_);
    }
    if (const auto label = messageTimeLabel(item.message.createdAt)) {
        // The label's parent is the row, not content_, because the time lies outside the bubble
        // and is placed by hand in resizeEvent.
        time_ = makePlainLabel(QString::fromStdString(*label), DesignFonts::caption2(), DesignTokens::tertiaryLabel, this);
    }
    // Runs last because it walks cards_, which must be filled for the initial highlight to reach
    // its card.
    setHighlightedBlockID(highlightedBlockID_);
}

// Works out the whole row from its width alone and changes no widget, so it can be asked about
// widths the row does not have. The insets must agree: the 30 pixels taken from the width are the
// 15 on each side of the content, and the height added to the bubble is its top and bottom inset
// together.
MessageBubbleRow::Geometry MessageBubbleRow::geometryFor(int width) const {
    Geometry geometry;
    const QSize timeSize = time_ ? time_->sizeHint() : QSize();
    if (isUser_) {
        // At width 1000 the bubble is 720 wide and starts at x 280; at width 600 it is 528 wide
        // and starts at x 72. The clamps to zero keep very narrow rows from giving negative sizes.
        const int columnWidth = std::max(0, std::min(userMaxWidth, width - userGap));
        const int inner = std::max(0, columnWidth - 30);
        const int contentHeight = contentHeightFor(inner);
        geometry.bubble = QRect(width - columnWidth, 14, columnWidth, contentHeight + 22);
        geometry.content = geometry.bubble.adjusted(15, 11, -15, -11);
        // QRect::bottom() is the last row inside the rectangle, so one is added to get the first
        // free one. With content 100 high the bubble spans 14 to 136, a time label 14 high spans
        // 142 to 156, and the row is 170 high.
        int bottom = geometry.bubble.bottom() + 1;
        if (time_) {
            geometry.time = QRect(QPoint(width - timeSize.width(), bottom + 6), timeSize);
            bottom = geometry.time.bottom() + 1;
        }
        geometry.height = bottom + 14;
        return geometry;
    }
    const int cardWidth = std::max(0, width - markColumn - agentSpacing);
    const int contentHeight = contentHeightFor(std::max(0, cardWidth - 30));
    geometry.bubble = QRect(markColumn + agentSpacing, 18, cardWidth, contentHeight + 24);
    geometry.content = geometry.bubble.adjusted(15, 12, -15, -12);
    geometry.mark = QRect((markColumn - markSize) / 2, 18, markSize, markSize);
    int markBottom = geometry.mark.bottom() + 1;
    if (time_) {
        geometry.time = QRect(QPoint((markColumn - timeSize.width()) / 2, markBottom + 6), timeSize);
        markBottom = geometry.time.bottom() + 1;
    }
    // The taller of card and mark column decides. With content 20 high the card ends at 62, but
    // the mark ends at 46 and a time label 14 high below it at 66, so the row is 84 high.
    geometry.height = std::max(geometry.bubble.bottom() + 1, markBottom) + 18;
    return geometry;
}

int MessageBubbleRow::contentHeightFor(int width) const {
    // A widget whose layout does not depend on width answers -1 here, and its size hint is used
    // instead.
    const int height = content_->heightForWidth(width);
    return height >= 0 ? height : content_->sizeHint().height();
}

int MessageBubbleRow::heightForWidth(int width) const { return geometryFor(width).height; }

// The event is not read, so refresh can call this with null to place the children again when the
// row's size has not changed.
void MessageBubbleRow::resizeEvent(QResizeEvent*) {
    const Geometry geometry = geometryFor(width());
    content_->setGeometry(geometry.content);
    if (time_) time_->setGeometry(geometry.time);
}

void MessageBubbleRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Geometry geometry = geometryFor(width());
    QPainterPath shape;
    // The half-pixel inset centres the one-pixel outline on whole pixels and keeps it inside the
    // bubble.
    shape.addRoundedRect(QRectF(geometry.bubble).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    if (isUser_) {
        painter.fillPath(shape, DesignTokens::bubbleTint(palette()));
        // A user's bubble has an outline only while it holds the hit; the agent's card always has
        // one and just changes its colour.
        if (containsHighlight()) {
            painter.setPen(QPen(DesignTokens::accentForeground(palette()), 1));
            painter.drawPath(shape);
        }
        return;
    }
    painter.fillPath(shape, DesignTokens::viewerBackground(palette()));
    painter.setPen(QPen(containsHighlight() ? DesignTokens::accentForeground(palette()) : DesignTokens::hairline(palette()), 1));
    painter.drawPath(shape);
    const QPalette colours = palette();
    const QLocale numbers = locale();
    AgentMark{source_, markSize}.paint(painter, QRectF(geometry.mark), PaintContext{colours, numbers});
}

// An ID that belongs to another message matches no block here, so the row may be given the
// transcript's current hit whether or not it is its own.
bool MessageBubbleRow::containsHighlight() const {
    if (!highlightedBlockID_) return false;
    for (const auto& block : item_.message.blocks) {
        if (block.id == *highlightedBlockID_) return true;
    }
    return false;
}

void MessageBubbleRow::refresh() {
    for (BlockCard* card : cards_) card->refresh(*state_);
    if (footer_) footer_->refresh();
    // Layouts keep the heights they measured: a card's new document or the footer's new list is
    // measured now, so that the row's height is right when the transcript asks for it.
    content_->layout()->invalidate();
    content_->layout()->activate();
    updateGeometry();
    // The row may keep its size while its content changes, in which case Qt sends no resize event;
    // the children are placed here directly.
    resizeEvent(nullptr);
}

void MessageBubbleRow::setHighlightedBlockID(const std::optional<std::string>& blockID) {
    highlightedBlockID_ = blockID;
    for (BlockCard* card : cards_) card->setHighlighted(blockID && card->blockID() == *blockID);
    update();
}

// Gives the vertical centre of a block in the row's coordinates, or nothing if the row has no such
// block. The layout is activated first so that pending changes are applied before a position is
// read, and mapTo adds the offset of content_ within the row.
std::optional<int> MessageBubbleRow::blockCenter(const std::string& blockID) const {
    content_->layout()->activate();
    for (const BlockCard* card : cards_) {
        if (card->blockID() == blockID) return card->mapTo(this, card->rect().center()).y();
    }
    return std::nullopt;
}

}  // namespace vellowstrand
