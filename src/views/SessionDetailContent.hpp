#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "store/SessionPreview.hpp"
#include "views/TranscriptProjection.hpp"

namespace vellowstrand {

// A monotonic clock in nanoseconds; tests pass the virtual scheduler's.
using MonotonicClock = std::function<std::chrono::nanoseconds()>;
MonotonicClock steadyMonotonicClock();

// A loaded session and its transcript rows, projected once and then shared read-only by the
// views. Immutable.
class SessionDetailContent {
public:
    // Projects the messages and logs "transcript_projected" with the projection's cost.
    static std::shared_ptr<const SessionDetailContent> make(SessionPreview session,
                                                           const MonotonicClock& clock = steadyMonotonicClock());

    const SessionPreview& session() const { return session_; }
    const std::vector<TranscriptItem>& transcriptItems() const { return transcriptItems_; }
    // The row that shows a text or code block, for scrolling to a search hit; -1 when none does.
    int itemIndexOfBlock(const std::string& blockID) const;

private:
    SessionDetailContent(SessionPreview session, std::vector<TranscriptItem> items);

    const SessionPreview session_;
    const std::vector<TranscriptItem> transcriptItems_;
    const std::unordered_map<std::string, int> itemOfBlock_;
};

}  // namespace vellowstrand
