#pragma once

#include <functional>
#include <memory>

#include "app/HotKeyBackend.hpp"
#include "app/ShortcutPreset.hpp"

namespace vellowstrand {

// Holds the one global shortcut registration and runs its action on a press. UI thread only.
class GlobalShortcutManager {
public:
    // Installs the press handler on the backend and logs its status.
    explicit GlobalShortcutManager(std::shared_ptr<HotKeyBackend> backend);

    // Replaces the registration and the action: the old key is released first, so after a failed
    // registration no key is registered at all. True when the new key is registered.
    bool registerPreset(const ShortcutPreset& preset, std::function<void()> action);

    void hotKeyPressed();

private:
    std::shared_ptr<HotKeyBackend> backend_;
    std::function<void()> action_;
    bool registered_ = false;
};

}  // namespace vellowstrand
