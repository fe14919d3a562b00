#include "views/SessionViewer.hpp"

#include <QVBoxLayout>

#include "views/SessionDetailModel.hpp"
#include "views/SessionDetailView.hpp"

namespace vellowstrand {

std::unique_ptr<SessionDetailModel> SessionViewer::makeModel(const std::string& sessionID, SessionProvider& provider,
                                                             Scheduler& scheduler) {
    auto model = std::make_unique<SessionDetailModel>(provider, scheduler);
    model->presetSessionID(sessionID);
    return model;
}

SessionViewer::SessionViewer(std::function<std::unique_ptr<SessionDetailModel>()> makeModel, SessionResumer& resumer,
                             QWidget* parent)
    : QWidget(parent), model_(makeModel()), detailView_(new SessionDetailView(*model_, resumer, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(detailView_);
}

SessionViewer::~SessionViewer() {
    // The view observes the model: it goes first.
    delete detailView_;
}

void SessionViewer::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (const auto sessionID = model_->sessionID()) {
        model_->load(*sessionID, std::nullopt, std::chrono::nanoseconds::zero());
    }
}

}  // namespace vellowstrand
