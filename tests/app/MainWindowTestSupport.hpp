#pragma once

#include <QTimer>

#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/SessionResumer.hpp"
#include "platform/Log.hpp"
#include "ui/DialogPresenter.hpp"

namespace vellowstrand::testing {

// Collects every log line while it lives.
class LogCapture {
public:
    LogCapture() {
        Log::setSink([this](const LogRecord& record) {
            std::lock_guard lock(mutex_);
            records_.push_back(record);
        });
    }
    ~LogCapture() { Log::setSink({}); }

    std::vector<std::string> lines(const std::string& category, const std::string& prefix = "") const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> found;
        for (const auto& record : records_) {
            if (record.category == category && record.message.starts_with(prefix)) {
                found.push_back(record.message);
            }
        }
        return found;
    }

private:
    mutable std::mutex mutex_;
    std::vector<LogRecord> records_;
};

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
