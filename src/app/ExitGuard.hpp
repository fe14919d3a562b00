#pragma once

namespace vellowstrand {

// While it lives, exit() called on the thread that made it ends the process at once, with status 1
// and without the libraries' clean-up. Qt's X11 platform calls exit(1) on the UI thread when its
// display goes away (a logout, a killed X server); the clean-up that exit() runs would then free
// what the indexing threads still use (OpenSSL's state, the static objects) and crash them. Made on
// the UI thread before the application starts its threads, and destroyed after it has stopped them.
class ExitGuard {
public:
    ExitGuard();
    ~ExitGuard();
    ExitGuard(const ExitGuard&) = delete;
    ExitGuard& operator=(const ExitGuard&) = delete;
};

}  // namespace vellowstrand
