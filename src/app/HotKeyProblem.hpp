#pragma once

#include <string>
#include <string_view>

namespace vellowstrand {

// Why the global shortcut is not registered, as far as the user can act on it.
enum class HotKeyProblem {
    none,
    // Wayland lets no client grab keys outside its own windows, XWayland's included.
    waylandSession,
    noXServer,
    // Another client holds the combination.
    taken,
    // The X server went away after the key was grabbed.
    connectionLost,
    failed,
};

// What the settings tell the user about the shortcut named `shortcutName`; empty for none.
std::string hotKeyProblemText(HotKeyProblem problem, std::string_view shortcutName);

}  // namespace vellowstrand
