/*
 * Keeps one hot key grabbed through the backend and passes its presses to the stored action. The
 * handlers are installed once, at construction, and call back into this object for a press or a
 * lost connection. Registering again replaces key and action together, and the outcome stays
 * readable as a problem value.
 */
#include "app/GlobalShortcutManager.hpp"

#include "platform/AppLog.hpp"

namespace vellowstrand {

GlobalShortcutManager::GlobalShortcutManager(std::shared_ptr<HotKeyBackend> backend,
                                             std::function<void()> problemChanged)
    : backend_(std::move(backend)), problemChanged_(std::move(problemChanged)) {
    const int status = backend_->install({.pressed = [this] { hotKeyPressed(); },
                                          .lost = [this](int lostStatus) { registrationLost(lostStatus); }});
    AppLog::globalShortcut().notice("event_handler_install status=" + std::to_string(status));
}

bool GlobalShortcutManager::registerPreset(const ShortcutPreset& preset, std::function<void()> action) {
    if (registered_) {
        backend_->ungrab();
        registered_ = false;
    }
    action_ = std::move(action);
    const HotKeyBackend::Registration registration = backend_->grab(preset.keysym, preset.modifiers);
    // Follows the backend's flag alone, so a key held despite a non-zero status is still released
    // by the next call.
    registered_ = registration.registered;
    const bool succeeded = registration.status == 0 && registration.registered;
    // A failure for which the backend names no reason becomes `failed`, so `none` never stands for
    // a failed registration.
    problem_ = succeeded ? HotKeyProblem::none
                         : (registration.problem == HotKeyProblem::none ? HotKeyProblem::failed : registration.problem);
    AppLog::globalShortcut().notice("register preset=" + preset.rawValue + " status=" +
                                    std::to_string(registration.status) + " ref=" +
                                    std::string(AppLog::flag(registration.registered)));
    return succeeded;
}

void GlobalShortcutManager::hotKeyPressed() {
    AppLog::globalShortcut().notice("pressed");
    if (action_) {
        action_();
    }
}

void GlobalShortcutManager::registrationLost(int status) {
    // Logged before the flag is cleared, so the entry tells whether a key was held at the loss.
    AppLog::globalShortcut().error("connection_lost status=" + std::to_string(status) +
                                   " registered=" + std::string(AppLog::flag(registered_)));
    registered_ = false;
    // Set before the callback, so a listener that asks for the problem gets the new one.
    problem_ = HotKeyProblem::connectionLost;
    if (problemChanged_) {
        problemChanged_();
    }
}

}  // namespace vellowstrand
