#pragma once

#include <QWidget>

#include <string>

#include "views/TranscriptProjection.hpp"

class QVBoxLayout;

namespace vellowstrand {

class TranscriptViewState;

// A turn's tool activity: a strip of chips (all calls, one per tool, failures) that opens a
// list of invocations filtered by the chip; each invocation opens into its input, result and
// error texts, fetched on its first opening. Tool text is always plain text.
class ToolActivityFooter : public QWidget {
public:
    ToolActivityFooter(std::string itemID, const ToolActivitySummary& activity, bool isPending,
                       TranscriptViewState& state, QWidget* parent = nullptr);

    // Shows the footer's and its disclosures' state again.
    void refresh();

private:
    const std::string itemID_;
    const ToolActivitySummary& activity_;
    TranscriptViewState& state_;
    QWidget* chipStrip_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
};

}  // namespace vellowstrand
