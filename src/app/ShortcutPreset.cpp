/*
 * Finds a global shortcut by raw value in a fixed table. The stored preference goes through the
 * same lookup, so current() can only return an entry of that table.
 */
#include "app/ShortcutPreset.hpp"

#include "ui/Preferences.hpp"

namespace vellowstrand {

namespace {

constexpr std::uint32_t keysymK = 0x006b;
constexpr std::uint32_t keysymSpace = 0x0020;

}  // namespace

const std::array<ShortcutPreset, 2>& ShortcutPreset::allCases() {
    // The first entry is what current() falls back on, so reordering changes the default. Both
    // entries combine 0x100 and 0x200 into modifiers of 0x300.
    static const std::array<ShortcutPreset, 2> presets{{
        {"commandShiftK", 40, commandModifier | shiftModifier, "Super+Shift+K", keysymK},
        {"commandShiftSpace", 49, commandModifier | shiftModifier, "Super+Shift+Space", keysymSpace},
    }};
    return presets;
}

std::optional<ShortcutPreset> ShortcutPreset::fromRawValue(const std::string& rawValue) {
    for (const ShortcutPreset& preset : allCases()) {
        if (preset.rawValue == rawValue) {
            return preset;
        }
    }
    return std::nullopt;
}

ShortcutPreset ShortcutPreset::current(const Preferences& preferences) {
    const auto stored = preferences.globalShortcutPreset();
    if (stored) {
        if (auto preset = fromRawValue(stored->toStdString())) {
            return *preset;
        }
    }
    return allCases().front();
}

}  // namespace vellowstrand
