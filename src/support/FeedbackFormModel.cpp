/*
 * Holds the fields the view writes into and moves one report through submitting to success or
 * failure. submit() copies the fields into a submission, hands it to the worker and stores the
 * outcome, and stateChanged tells the view to read the result.
 */
#include "support/FeedbackFormModel.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QSysInfo>

#include "platform/Uuid.hpp"
#include "support/FeedbackService.hpp"
#include "ui/ErrorDescription.hpp"
#include "ui/ResultDelivery.hpp"

namespace vellowstrand {

FeedbackFormModel::FeedbackFormModel(FeedbackCategory category, const FeedbackService* service,
                                     FeedbackForm::SystemInformation system, QObject* parent)
    : QObject(parent), category_(category), service_(service), system_(std::move(system)) {}

FeedbackFormModel::~FeedbackFormModel() = default;

FeedbackForm::SystemInformation FeedbackFormModel::currentSystem() {
    return {QSysInfo::prettyProductName().toStdString(), std::string(FeedbackForm::buildArchitecture())};
}

// A failure leaves this true if the fields still pass, so the user can try again.
bool FeedbackFormModel::canSubmit() const {
    return canSend() && state_ != State::submitting && FeedbackForm::canSubmit(category_, fields_);
}

void FeedbackFormModel::submit() {
    if (!canSubmit()) {
        return;
    }
    // Set before the work is queued, so a second submit() during the request stops at the check
    // above.
    setState(State::submitting);
    FeedbackSubmission submission = FeedbackForm::makeSubmission(category_, fields_, makeUUID(), system_);
    if (!sender_) {
        sender_ = std::make_unique<SerialExecutor>("feedback");
    }
    // A local copy keeps `this` out of the worker's lambda; the worker touches only the service
    // and its own submission, so later edits don't reach it.
    const FeedbackService* service = service_;
    sender_->perform([service, submission = std::move(submission)] { return service->submit(submission); },
                     onResultReady<std::string>(this, [this](Outcome<std::string> outcome) {
                         if (outcome.hasValue()) {
                             // The result is stored before setState, because listeners read it as
                             // soon as the signal arrives.
                             reference_ = outcome.take();
                             setState(State::success);
                         } else {
                             failureText_ = describeError(outcome.error());
                             setState(State::failure);
                         }
                     }));
}

void FeedbackFormModel::copyFeedback() const {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(QString::fromStdString(FeedbackForm::copiedReport(category_, fields_)));
}

void FeedbackFormModel::setState(State state) {
    state_ = state;
    emit stateChanged();
}

}  // namespace vellowstrand
