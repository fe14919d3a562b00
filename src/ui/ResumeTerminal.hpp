#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellowstrand {

class Preferences;

// A terminal program started directly: its path and its whole argument list, no shell between.
struct TerminalLaunch {
    std::filesystem::path executable;
    std::vector<std::string> arguments;

    bool operator==(const TerminalLaunch&) const = default;
};

// The terminal a session is resumed in, stored by raw value under "resumeTerminal". The values
// are shared with other machines' preferences, so they and the fallback rule stay fixed.
class ResumeTerminal {
public:
    enum class Case { terminal, iTerm2, ghostty };

    static const std::array<ResumeTerminal, 3> allCases;

    constexpr explicit ResumeTerminal(Case value) : value_(value) {}

    // Matches a raw value exactly ("iterm2" is none).
    static std::optional<ResumeTerminal> fromRawValue(std::string_view rawValue);

    Case value() const { return value_; }
    std::string_view rawValue() const;
    std::string_view displayName() const;

    // True when one of this terminal's programs is on PATH as an executable file, asked afresh.
    // "terminal" is the desktop's terminal: x-terminal-emulator, gnome-terminal, konsole,
    // xfce4-terminal or xterm; "ghostty" is ghostty; "iTerm2" exists on no Linux system.
    bool isInstalled() const;

    // The programs that open this terminal, in the order they are looked for on PATH.
    std::vector<std::string_view> programs() const;

    // How this terminal's first program on PATH opens a window that runs `command` (a program
    // and its arguments); none when no program of it is installed.
    std::optional<TerminalLaunch> launch(const std::vector<std::string>& command) const;

    // The stored terminal when installed, else the first installed one in the order of
    // allCases, else "terminal". Safe on any thread: it only looks at PATH.
    static ResumeTerminal choose(const std::optional<std::string>& storedRawValue);

    // choose() with the value stored now. UI thread only; the one-argument form for tests.
    static ResumeTerminal current();
    static ResumeTerminal current(const Preferences& preferences);
    // The text stored under "resumeTerminal", whatever it is. UI thread only.
    static std::optional<std::string> storedRawValue(const Preferences& preferences);

    // Stores the raw value under "resumeTerminal". UI thread only.
    void save() const;
    void save(Preferences& preferences) const;

    bool operator==(const ResumeTerminal&) const = default;

private:
    Case value_;
};

}  // namespace vellowstrand
