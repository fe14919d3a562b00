#pragma once

#include <QObject>

#include <memory>
#include <optional>
#include <string>

#include "platform/SerialExecutor.hpp"
#include "support/FeedbackForm.hpp"

namespace vellowstrand {

class FeedbackService;

// The state of one feedback sheet: the fields, and where sending stands. Sends on a worker of its
// own; the answer comes back on the UI thread. Nothing is kept when the sheet closes.
class FeedbackFormModel : public QObject {
    Q_OBJECT
public:
    enum class State { idle, submitting, success, failure };

    // `service` may be null: this build cannot send, and the form says so.
    FeedbackFormModel(FeedbackCategory category, const FeedbackService* service,
                      FeedbackForm::SystemInformation system, QObject* parent = nullptr);
    ~FeedbackFormModel() override;

    FeedbackCategory category() const { return category_; }
    FeedbackForm::Fields& fields() { return fields_; }
    const FeedbackForm::Fields& fields() const { return fields_; }
    bool canSend() const { return service_ != nullptr; }

    State state() const { return state_; }
    // The reference after a success, lower case.
    const std::string& reference() const { return reference_; }
    // The failure's text after a failure.
    const std::string& failureText() const { return failureText_; }

    bool canSubmit() const;
    // Sends the report as the fields are now; does nothing unless canSubmit().
    void submit();
    // Puts the report as typed on the clipboard as plain text, so it can be sent another way.
    void copyFeedback() const;

    // The system information of this machine.
    static FeedbackForm::SystemInformation currentSystem();

signals:
    void stateChanged();

private:
    void setState(State state);

    const FeedbackCategory category_;
    const FeedbackService* service_;
    const FeedbackForm::SystemInformation system_;
    FeedbackForm::Fields fields_;
    State state_ = State::idle;
    std::string reference_;
    std::string failureText_;
    // Declared last: its running request ends before the members above go away.
    std::unique_ptr<SerialExecutor> sender_;
};

}  // namespace vellowstrand
