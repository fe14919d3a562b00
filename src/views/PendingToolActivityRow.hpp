#pragma once

#include "views/TranscriptProjection.hpp"
#include "views/TranscriptRow.hpp"

namespace vellowstrand {

class ToolActivityFooter;

// The tool activity of a turn without an assistant message: the agent's mark beside a framed
// footer headed "Tool activity in progress".
class PendingToolActivityRow : public TranscriptRow {
public:
    PendingToolActivityRow(const PendingToolActivityItem& item, std::string itemID, const TranscriptRowContext& context,
                           QWidget* parent);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return {600, heightForWidth(600)}; }
    void refresh() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QRect boxFor(int width) const;

    const SourceKind source_;
    ToolActivityFooter* footer_;
};

}  // namespace vellowstrand
