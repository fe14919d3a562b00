#pragma once

#include <memory>

#include "views/SessionDetailPane.hpp"

namespace vellowstrand {

class Scheduler;
class SessionDetailModel;
class SessionDetailView;
class SessionProvider;
class SessionResumer;

// The transcript beside the search list: a detail model of its own, drawn by the session detail
// view, loaded and cleared as the list's selection asks.
class TranscriptPane : public SessionDetailPane {
public:
    TranscriptPane(SessionProvider& sessions, SessionResumer& resumer, Scheduler& scheduler, QWidget* parent = nullptr);
    ~TranscriptPane() override;

    void load(const std::string& sessionID, const std::optional<std::string>& highlightedBlockID,
              std::chrono::nanoseconds delay) override;
    void clear() override;

    SessionDetailModel& model() { return *model_; }
    SessionDetailView& view() { return *view_; }

private:
    std::unique_ptr<SessionDetailModel> model_;
    SessionDetailView* view_;
};

}  // namespace vellowstrand
