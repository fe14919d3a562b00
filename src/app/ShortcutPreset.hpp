#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace vellowstrand {

class Preferences;

// One of the two fixed global shortcuts. `keyCode` and `modifiers` are the original hot-key
// service's values, kept as data; on X11 the key is `keysym` with Super for Command.
struct ShortcutPreset {
    std::string rawValue;
    std::uint32_t keyCode = 0;
    std::uint32_t modifiers = 0;
    std::string displayName;
    std::uint32_t keysym = 0;

    // Presets are the same preset when their raw values are.
    bool operator==(const ShortcutPreset& other) const { return rawValue == other.rawValue; }

    static constexpr std::uint32_t commandModifier = 0x100;
    static constexpr std::uint32_t shiftModifier = 0x200;

    static const std::array<ShortcutPreset, 2>& allCases();
    static std::optional<ShortcutPreset> fromRawValue(const std::string& rawValue);
    // The stored choice under "globalShortcutPreset"; Super+Shift+K when missing or unknown.
    static ShortcutPreset current(const Preferences& preferences);
};

}  // namespace vellowstrand
