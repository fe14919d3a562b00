#pragma once

#include <string>

namespace vellowstrand {

// While it lives, Qt's messages wait, and a fatal one (no platform plugin could start: the display
// went away after the application's own check, or a Wayland display that no compositor serves)
// prints `failureLine` alone and ends the process with status 1, where Qt would print several lines
// and abort with a core dump. Made just before the QApplication and destroyed once it stands; the
// messages held back then go on to the handler before it. Only one may live at a time.
class PlatformStartGuard {
public:
    explicit PlatformStartGuard(std::string failureLine);
    ~PlatformStartGuard();
    PlatformStartGuard(const PlatformStartGuard&) = delete;
    PlatformStartGuard& operator=(const PlatformStartGuard&) = delete;
};

}  // namespace vellowstrand
