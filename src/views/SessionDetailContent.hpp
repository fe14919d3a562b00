#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "store/SessionPreview.hpp"
#include "views/TextShape.hpp"
#include "views/TranscriptProjection.hpp"

namespace vellowstrand {

// A monotonic clock in nanoseconds; tests pass the virtual scheduler's.
using MonotonicClock = std::function<std::chrono::nanoseconds()>;
MonotonicClock steadyMonotonicClock();

// A loaded session and its transcript rows, projected once (where the session's load answers, off
// the UI thread) and then shared read-only by the views. Immutable; a large one is freed on a
// thread of its own, whichever thread lets go of it last.
class SessionDetailContent {
public:
    // Projects the messages, measures their blocks' shapes and logs "transcript_projected" with
    // the cost.
    static std::shared_ptr<const SessionDetailContent> make(SessionPreview session,
                                                           const MonotonicClock& clock = steadyMonotonicClock());

    const SessionPreview& session() const { return session_; }
    const std::vector<TranscriptItem>& transcriptItems() const { return transcriptItems_; }
    // The shapes of the blocks of row `index`, in the order of its message's blocks; none for a
    // row of tool activity alone.
    const std::vector<TextShape>& blockShapes(int index) const { return blockShapes_[static_cast<size_t>(index)]; }
    // The row that shows a text or code block, for scrolling to a search hit; -1 when none does.
    int itemIndexOfBlock(const std::string& blockID) const;

private:
    SessionDetailContent(SessionPreview session, std::vector<TranscriptItem> items);

    const SessionPreview session_;
    const std::vector<TranscriptItem> transcriptItems_;
    const std::unordered_map<std::string, int> itemOfBlock_;
    const std::vector<std::vector<TextShape>> blockShapes_;
};

}  // namespace vellowstrand
