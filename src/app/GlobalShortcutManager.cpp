#include "app/GlobalShortcutManager.hpp"

#include "platform/AppLog.hpp"

namespace vellowstrand {

GlobalShortcutManager::GlobalShortcutManager(std::shared_ptr<HotKeyBackend> backend) : backend_(std::move(backend)) {
    const int status = backend_->install([this] { hotKeyPressed(); });
    AppLog::globalShortcut().notice("event_handler_install status=" + std::to_string(status));
}

bool GlobalShortcutManager::registerPreset(const ShortcutPreset& preset, std::function<void()> action) {
    if (registered_) {
        backend_->ungrab();
        registered_ = false;
    }
    action_ = std::move(action);
    const HotKeyBackend::Registration registration = backend_->grab(preset.keysym, preset.modifiers);
    registered_ = registration.registered;
    AppLog::globalShortcut().notice("register preset=" + preset.rawValue + " status=" +
                                    std::to_string(registration.status) + " ref=" +
                                    std::string(AppLog::flag(registration.registered)));
    return registration.status == 0 && registration.registered;
}

void GlobalShortcutManager::hotKeyPressed() {
    AppLog::globalShortcut().notice("pressed");
    if (action_) {
        action_();
    }
}

}  // namespace vellowstrand
