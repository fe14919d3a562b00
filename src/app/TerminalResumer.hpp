#pragma once

#include "views/SessionResumer.hpp"

namespace vellowstrand {

class ResumeService;

// Resumes the sessions the transcript header shows through the workspace's resume service: a
// session can be resumed when it has a resume command, and the launch runs on the service's worker.
class TerminalResumer : public SessionResumer {
public:
    explicit TerminalResumer(ResumeService& service, QObject* parent = nullptr);

    bool canResume(const SessionPreview& session) const override;
    void resume(const SessionPreview& session, Completion<void> done) override;
    bool isLaunching() const override;

private:
    ResumeService& service_;
};

}  // namespace vellowstrand
