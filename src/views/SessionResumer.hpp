#pragma once

#include "store/SessionPreview.hpp"

namespace vellowstrand {

// What the transcript header asks of resuming a session in a terminal. The application supplies
// it over its resume service.
class SessionResumer {
public:
    virtual ~SessionResumer() = default;
    // Whether the session can be resumed at all: the header offers "Resume ↗" only then.
    virtual bool canResume(const SessionPreview& session) const = 0;
    // Launches the agent in a terminal; throws with a user-visible description on failure.
    virtual void resume(const SessionPreview& session) = 0;
};

}  // namespace vellowstrand
