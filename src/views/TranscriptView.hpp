#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ui/DesignTokens.hpp"
#include "views/SessionDetailContent.hpp"
#include "views/TranscriptRow.hpp"
#include "views/TranscriptViewState.hpp"
#include "views/VirtualColumn.hpp"

namespace vellowstrand {

// The transcript column: one row per transcript item, built only near the screen. A new
// session starts from fresh rows, state and scroll position.
class TranscriptView : public VirtualColumn, private VirtualColumn::Rows {
    Q_OBJECT
public:
    explicit TranscriptView(QWidget* parent = nullptr);

    void setContent(std::shared_ptr<const SessionDetailContent> content, ToolBlockLoader loader,
                    std::optional<std::string> highlightedBlockID);
    const std::shared_ptr<const SessionDetailContent>& content() const { return content_; }
    // Moves the emphasis in place: rows are not rebuilt, so their Markdown is not rendered again.
    void setHighlightedBlockID(std::optional<std::string> blockID);

    // Centres the block's card; a block that no row shows leaves the position alone.
    void scrollToBlock(const std::string& blockID, bool animated);

    TranscriptViewState& state() { return state_; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int count() const override;
    QWidget* make(int index, QWidget* parent) override;
    int estimateHeight(int index, int width) const override;
    void refreshItem(const QString& itemID);

    std::shared_ptr<const SessionDetailContent> content_;
    TranscriptViewState state_;
    TranscriptRowContext context_;
    // The appearance the built rows were drawn for.
    Appearance rowsAppearance_;
};

}  // namespace vellowstrand
