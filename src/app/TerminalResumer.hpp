#pragma once

#include "views/SessionResumer.hpp"

namespace vellowstrand {

class ResumeService;

// Resumes sessions for the transcript header and the search list through the workspace's resume
// service: a session can be resumed when it has a resume command, and the launch runs on the
// service's worker. The service exists once the workspace does; until then resuming fails.
class TerminalResumer : public SessionResumer {
public:
    using SessionResumer::SessionResumer;

    // The service to launch with; none before the workspace exists and after it is gone.
    void setService(ResumeService* service);

    bool canResume(const SessionPreview& session) const override;
    void resume(const SessionPreview& session, Completion<void> done) override;
    bool isLaunching() const override;

private:
    ResumeService* service_ = nullptr;
};

}  // namespace vellowstrand
