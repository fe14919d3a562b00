#pragma once

#include <optional>
#include <string>
#include <vector>

#include "views/TranscriptProjection.hpp"
#include "views/TranscriptRow.hpp"

class QLabel;

namespace vellowstrand {

class BlockCard;
class ToolActivityFooter;
class TranscriptViewState;

// A message row: the user's message as a tinted bubble on the right, any other as a card beside
// the agent's mark with the turn's tool activity folded into a footer. Text blocks render as
// Markdown, code blocks as plain monospaced text in a framed card; the block matched by a search
// and its message are emphasised.
class MessageBubbleRow : public TranscriptRow {
public:
    MessageBubbleRow(const TranscriptMessageItem& item, const TranscriptRowContext& context, QWidget* parent);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return {600, heightForWidth(600)}; }

    void refresh() override;
    void setHighlightedBlockID(const std::optional<std::string>& blockID) override;
    std::optional<int> blockCenter(const std::string& blockID) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Geometry {
        QRect bubble;   // the tinted bubble or the agent's card
        QRect content;  // inside it
        QRect mark;
        QRect time;
        int height = 0;
    };
    Geometry geometryFor(int width) const;
    int contentHeightFor(int width) const;
    bool containsHighlight() const;

    const TranscriptMessageItem& item_;
    const bool isUser_;
    const SourceKind source_;
    std::optional<std::string> highlightedBlockID_;
    QWidget* content_ = nullptr;
    std::vector<BlockCard*> cards_;
    TranscriptViewState* const state_;
    ToolActivityFooter* footer_ = nullptr;
    QLabel* time_ = nullptr;
};

}  // namespace vellowstrand
