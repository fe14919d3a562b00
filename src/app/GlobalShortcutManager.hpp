#pragma once

#include <functional>
#include <memory>

#include "app/HotKeyBackend.hpp"
#include "app/ShortcutPreset.hpp"

namespace vellowstrand {

// Holds the one global shortcut registration and runs its action on a press. UI thread only.
class GlobalShortcutManager {
public:
    // Installs the press handler on the backend and logs its status. `problemChanged` runs when
    // the registration is lost after the fact (the backend went away).
    explicit GlobalShortcutManager(std::shared_ptr<HotKeyBackend> backend, std::function<void()> problemChanged = {});

    // Replaces the registration and the action: the old key is released first, so after a failed
    // registration no key is registered at all. True when the new key is registered.
    bool registerPreset(const ShortcutPreset& preset, std::function<void()> action);

    void hotKeyPressed();

    bool isRegistered() const { return registered_; }
    // Why no key is registered now; none while one is, and before the first registration.
    HotKeyProblem problem() const { return problem_; }

private:
    void registrationLost(int status);

    std::shared_ptr<HotKeyBackend> backend_;
    std::function<void()> problemChanged_;
    std::function<void()> action_;
    bool registered_ = false;
    HotKeyProblem problem_ = HotKeyProblem::none;
};

}  // namespace vellowstrand
