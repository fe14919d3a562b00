#pragma once

#include <cstdint>
#include <functional>

namespace vellowstrand {

// The system's global hot-key facility: one key combination at a time, presses delivered on the
// UI thread. Statuses are the facility's own (0 for success).
class HotKeyBackend {
public:
    struct Registration {
        int status = 0;
        bool registered = false;
    };

    virtual ~HotKeyBackend() = default;
    // Prepares delivery of presses to `pressed`; returns the facility's status.
    virtual int install(std::function<void()> pressed) = 0;
    // Grabs the key (an X keysym) with the modifiers (Command and Shift bits of ShortcutPreset).
    virtual Registration grab(std::uint32_t keysym, std::uint32_t modifiers) = 0;
    virtual void ungrab() = 0;
};

}  // namespace vellowstrand
