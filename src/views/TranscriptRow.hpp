#pragma once

#include <QWidget>

#include <optional>
#include <string>

#include "store/DomainTypes.hpp"

namespace vellowstrand {

class TranscriptViewState;

// What every transcript row is built with.
struct TranscriptRowContext {
    SourceKind source = SourceKind::claudeCode;
    std::optional<std::string> highlightedBlockID;
    TranscriptViewState* state = nullptr;
};

// One row of the transcript column, built only while it is near the screen; whatever it must
// remember lives in the view state, so destroying it loses nothing.
class TranscriptRow : public QWidget {
public:
    TranscriptRow(std::string itemID, QWidget* parent) : QWidget(parent), itemID_(std::move(itemID)) {}

    const std::string& itemID() const { return itemID_; }
    // Shows the view state again after it changed.
    virtual void refresh() {}
    virtual void setHighlightedBlockID(const std::optional<std::string>&) {}
    // The vertical centre of a block's card, in row coordinates; none when the row lacks it.
    virtual std::optional<int> blockCenter(const std::string&) const { return std::nullopt; }

private:
    const std::string itemID_;
};

}  // namespace vellowstrand
