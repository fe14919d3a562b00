#include "app/TerminalResumer.hpp"

#include <stdexcept>

#include "ui/ResumeService.hpp"
#include "ui/ResumeCommand.hpp"

namespace vellowstrand {

namespace {

Outcome<void> failure(const char* description) {
    return Outcome<void>::failure(std::make_exception_ptr(std::invalid_argument(description)));
}

}  // namespace

void TerminalResumer::setService(ResumeService* service) {
    if (service_ != nullptr) {
        disconnect(service_, nullptr, this, nullptr);
    }
    service_ = service;
    if (service_ != nullptr) {
        connect(service_, &ResumeService::isLaunchingChanged, this, &SessionResumer::isLaunchingChanged);
    }
}

bool TerminalResumer::canResume(const SessionPreview& session) const {
    return ResumeSpec::fromPreview(session).has_value();
}

void TerminalResumer::resume(const SessionPreview& session, Completion<void> done) {
    auto spec = ResumeSpec::fromPreview(session);
    // Callers offer resuming only when a spec exists and a session is shown, so these are
    // unexpected; the caller still learns why nothing opens.
    if (!spec) {
        done(failure("This session cannot be resumed"));
        return;
    }
    if (service_ == nullptr) {
        done(failure("The local index is not ready yet"));
        return;
    }
    service_->resume(std::move(*spec), std::move(done));
}

bool TerminalResumer::isLaunching() const { return service_ != nullptr && service_->isLaunching(); }

}  // namespace vellowstrand
