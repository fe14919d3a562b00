#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

namespace vellowstrand {

class Scheduler;
class SessionDetailModel;
class SessionDetailView;
class SessionProvider;
class SessionResumer;

// The content of a window that shows one session: it owns that session's detail model and
// loads the session each time it comes on screen (a loaded transcript is kept; a failed load
// is tried again).
class SessionViewer : public QWidget {
public:
    // A model for the session, with its id preset and nothing loaded yet.
    static std::unique_ptr<SessionDetailModel> makeModel(const std::string& sessionID, SessionProvider& provider,
                                                         Scheduler& scheduler);

    SessionViewer(std::function<std::unique_ptr<SessionDetailModel>()> makeModel, SessionResumer& resumer,
                  QWidget* parent = nullptr);
    ~SessionViewer() override;

    SessionDetailModel& model() { return *model_; }
    SessionDetailView& detailView() { return *detailView_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<SessionDetailModel> model_;
    SessionDetailView* detailView_;
};

}  // namespace vellowstrand
