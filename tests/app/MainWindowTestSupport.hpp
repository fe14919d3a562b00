#pragma once

#include <QTimer>

#include <stdexcept>
#include <string>
#include <vector>

#include "views/SessionDetailModel.hpp"
#include "views/SessionResumer.hpp"
#include "support/LogCapture.hpp"
#include "ui/DialogPresenter.hpp"

namespace vellowstrand::testing {

// The session shown by a window's or pane's detail model once its transcript arrived.
inline std::optional<std::string> shownSession(SessionDetailModel& model) {
    if (model.isLoading() || !model.content()) {
        return std::nullopt;
    }
    return model.sessionID();
}

// Answers every confirmation with `confirm` and dismisses every alert, each on the next turn, as
// a user would; keeps what was asked.
class AnsweringDialogs : public DialogPresenter {
public:
    void confirm(QWidget*, const ConfirmationRequest& request, std::function<void(bool)> answered) override {
        confirmations.push_back(request);
        QTimer::singleShot(0, [answered = std::move(answered), yes = confirmAnswer] { answered(yes); });
    }
    void alert(QWidget*, const AlertRequest& request, std::function<void()> dismissed) override {
        alerts.push_back(request);
        QTimer::singleShot(0, std::move(dismissed));
    }
    bool confirmAnswer = true;
    std::vector<ConfirmationRequest> confirmations;
    std::vector<AlertRequest> alerts;
};

// A terminal stand-in: records each resume, or fails the launch when told to.
class RecordingResumer : public SessionResumer {
public:
    bool canResume(const SessionPreview& preview) const override {
        return resumable && !preview.isDeletedAtSource && preview.sourceSessionID.has_value();
    }
    void resume(const SessionPreview& preview) override {
        if (failLaunch) {
            throw std::runtime_error("the terminal could not be started");
        }
        resumed.push_back(preview.id);
    }
    bool resumable = true;
    bool failLaunch = false;
    std::vector<std::string> resumed;
};

}  // namespace vellowstrand::testing
