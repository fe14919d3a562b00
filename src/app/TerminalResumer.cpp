#include "app/TerminalResumer.hpp"

#include <stdexcept>

#include "ui/ResumeService.hpp"
#include "ui/ResumeSpec.hpp"

namespace vellowstrand {

TerminalResumer::TerminalResumer(ResumeService& service, QObject* parent) : SessionResumer(parent), service_(service) {
    connect(&service_, &ResumeService::isLaunchingChanged, this, &SessionResumer::isLaunchingChanged);
}

bool TerminalResumer::canResume(const SessionPreview& session) const {
    return ResumeSpec::fromPreview(session).has_value();
}

void TerminalResumer::resume(const SessionPreview& session, Completion<void> done) {
    auto spec = ResumeSpec::fromPreview(session);
    if (!spec) {
        // The header offers no button then; a caller that asks anyway learns why nothing opens.
        done(Outcome<void>::failure(std::make_exception_ptr(std::invalid_argument("This session cannot be resumed"))));
        return;
    }
    service_.resume(std::move(*spec), std::move(done));
}

bool TerminalResumer::isLaunching() const { return service_.isLaunching(); }

}  // namespace vellowstrand
