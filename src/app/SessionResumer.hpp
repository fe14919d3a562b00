#pragma once

#include "store/SessionPreview.hpp"

namespace vellowstrand {

// Resumes a stored session in a terminal, as the search list's Ctrl+Return asks. The terminal
// launch itself is not wired in yet; until it is, `NoTerminalResumer` answers that no
// session can be resumed, so the list opens the session in its own window instead.
class SessionResumer {
public:
    virtual ~SessionResumer() = default;
    // Whether a resume command can be built for the session at all.
    virtual bool canResume(const SessionPreview& preview) const = 0;
    // Starts the terminal; throws when the launch fails.
    virtual void resume(const SessionPreview& preview) = 0;
};

class NoTerminalResumer : public SessionResumer {
public:
    bool canResume(const SessionPreview&) const override { return false; }
    void resume(const SessionPreview&) override {}
};

}  // namespace vellowstrand
