/*
 * Turns the reason a global shortcut is not registered into a sentence for the user; taken,
 * connectionLost and failed also name the shortcut.
 */
#include "app/HotKeyProblem.hpp"

namespace vellowstrand {

std::string hotKeyProblemText(HotKeyProblem problem, std::string_view shortcutName) {
    const std::string name(shortcutName);
    switch (problem) {
        case HotKeyProblem::none:
            return {};
        case HotKeyProblem::waylandSession:
            return "Unavailable in a Wayland session: the desktop lets no application take a key for itself.";
        case HotKeyProblem::noXServer:
            return "Unavailable: global shortcuts need an X11 desktop.";
        case HotKeyProblem::taken:
            return name + " is already used by another application. Choose the other shortcut, or free it there.";
        case HotKeyProblem::connectionLost:
            return name + " stopped working: the connection to the X server was lost.";
        case HotKeyProblem::failed:
            return name + " could not be registered.";
    }
    // The switch has no default, so compilers can warn about an unhandled enumerator; a value
    // outside the enumeration yields empty text.
    return {};
}

}  // namespace vellowstrand
