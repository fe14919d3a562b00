#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellowstrand {

// The pages of the settings window, in sidebar order.
enum class SettingsPage { general, sources, support };

inline constexpr SettingsPage allSettingsPages[] = {SettingsPage::general, SettingsPage::sources,
                                                    SettingsPage::support};

std::string_view rawValue(SettingsPage page);
// Exactly the three raw values, case-sensitive.
std::optional<SettingsPage> settingsPage(std::string_view rawValue);
// "GENERAL": the raw value in upper case.
std::string eyebrow(SettingsPage page);
// "General": the raw value with its first letter in upper case.
std::string title(SettingsPage page);

}  // namespace vellowstrand
