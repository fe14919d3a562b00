#pragma once

#include <cstdint>
#include <functional>

#include "app/HotKeyProblem.hpp"

namespace vellowstrand {

// The system's global hot-key facility: one key combination at a time, presses delivered on the
// UI thread. Statuses are the facility's own (0 for success).
class HotKeyBackend {
public:
    struct Registration {
        int status = 0;
        bool registered = false;
        HotKeyProblem problem = HotKeyProblem::none;
    };

    struct Handlers {
        std::function<void()> pressed;
        // The facility went away: whatever was registered is no longer; carries its status.
        std::function<void(int status)> lost;
    };

    virtual ~HotKeyBackend() = default;
    // Prepares delivery of presses and of a loss; returns the facility's status.
    virtual int install(Handlers handlers) = 0;
    // Grabs the key (an X keysym) with the modifiers (Command and Shift bits of ShortcutPreset).
    virtual Registration grab(std::uint32_t keysym, std::uint32_t modifiers) = 0;
    virtual void ungrab() = 0;
};

}  // namespace vellowstrand
