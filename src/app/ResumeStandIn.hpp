#pragma once

#include "views/SessionResumer.hpp"

namespace vellowstrand {

// Offers resuming for the sessions that can be resumed (an agent source, the agent's own id, a
// working directory, the session still at its source) until the terminal launcher is wired in;
// resuming itself then fails with a plain description.
class ResumeStandIn : public SessionResumer {
public:
    bool canResume(const SessionPreview& session) const override;
    void resume(const SessionPreview& session) override;
};

}  // namespace vellowstrand
