/*
 * Joins a detail model and the view that draws it into one pane, and passes load and clear on to
 * the model. The pane keeps no transcript state of its own.
 */
#include "views/TranscriptPane.hpp"

#include <QVBoxLayout>

#include "views/SessionDetailModel.hpp"
#include "views/SessionDetailView.hpp"

namespace vellowstrand {

// model_ is declared before view_, so it exists when the view is given *model_; swapping the two
// members would break this. Left to the QWidget base, the view would be deleted only after model_
// was gone.
TranscriptPane::TranscriptPane(SessionProvider& sessions, SessionResumer& resumer, Scheduler& scheduler,
                               QWidget* parent)
    : SessionDetailPane(parent),
      model_(std::make_unique<SessionDetailModel>(sessions, scheduler)),
      view_(new SessionDetailView(*model_, resumer, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
}

// The view goes first (with the widget tree): it watches the model.
TranscriptPane::~TranscriptPane() { delete view_; }

void TranscriptPane::load(const std::string& sessionID, const std::optional<std::string>& highlightedBlockID,
                          std::chrono::nanoseconds delay) {
    model_->load(sessionID, highlightedBlockID, delay);
}

void TranscriptPane::clear() { model_->clear(); }

}  // namespace vellowstrand
