#include "ui/ResumeTerminal.hpp"

#include <span>

#include "platform/ExecutableSearch.hpp"
#include "ui/Preferences.hpp"

namespace vellowstrand {

namespace {

// One terminal emulator and how it is told what to run. The folder is not among its arguments:
// the command goes there itself (see ResumeHandOver).
struct TerminalEmulator {
    std::string_view program;
    // The option after which every argument belongs to the command.
    std::string_view commandOption;
};

// Debian's x-terminal-emulator is whichever terminal the desktop chose; its "-e" takes the rest of
// the arguments as the command by policy. The others follow in the order they are tried.
constexpr TerminalEmulator desktopTerminals[] = {
    {"x-terminal-emulator", "-e"}, {"gnome-terminal", "--"}, {"konsole", "-e"}, {"xfce4-terminal", "-x"}, {"xterm", "-e"},
};

// The desktop's choice behind x-terminal-emulator whose "-e" takes one word as the whole command;
// its own option takes the rest of the arguments instead.
constexpr TerminalEmulator alternativesWithOwnOption[] = {
    {"terminator", "-x"},
};

constexpr TerminalEmulator ghosttyTerminals[] = {
    {"ghostty", "-e"},
};

// What each terminal is called and which programs open it, in the order of its cases.
struct TerminalFacts {
    std::string_view rawValue;
    std::string_view displayName;
    std::span<const TerminalEmulator> emulators;
};

constexpr TerminalFacts terminalFacts[] = {
    {"terminal", "Terminal", desktopTerminals},
    // Made for another system: no program of it exists here, so it is never installed.
    {"iTerm2", "iTerm2", {}},
    {"ghostty", "Ghostty", ghosttyTerminals},
};

const TerminalFacts& facts(ResumeTerminal::Case value) { return terminalFacts[static_cast<std::size_t>(value)]; }

struct FoundEmulator {
    const TerminalEmulator* emulator;
    std::filesystem::path path;
};

std::optional<FoundEmulator> firstInstalled(ResumeTerminal::Case value) {
    for (const auto& emulator : facts(value).emulators) {
        if (auto path = ExecutableSearch::inPath(emulator.program)) {
            return FoundEmulator{&emulator, std::move(*path)};
        }
    }
    return std::nullopt;
}

}  // namespace

const std::array<ResumeTerminal, 3> ResumeTerminal::allCases = {
    ResumeTerminal(Case::terminal), ResumeTerminal(Case::iTerm2), ResumeTerminal(Case::ghostty)};

std::optional<ResumeTerminal> ResumeTerminal::fromRawValue(std::string_view rawValue) {
    for (const auto& terminal : allCases) {
        if (terminal.rawValue() == rawValue) {
            return terminal;
        }
    }
    return std::nullopt;
}

std::string_view ResumeTerminal::rawValue() const { return facts(value_).rawValue; }

std::string_view ResumeTerminal::displayName() const { return facts(value_).displayName; }

std::vector<std::string_view> ResumeTerminal::programs() const {
    std::vector<std::string_view> names;
    for (const auto& emulator : facts(value_).emulators) {
        names.push_back(emulator.program);
    }
    return names;
}

bool ResumeTerminal::isInstalled() const { return firstInstalled(value_).has_value(); }

std::optional<TerminalLaunch> ResumeTerminal::launch(const std::vector<std::string>& command) const {
    auto found = firstInstalled(value_);
    if (!found) {
        return std::nullopt;
    }
    std::string_view commandOption = found->emulator->commandOption;
    std::error_code error;
    const auto chosen = std::filesystem::canonical(found->path, error).filename();
    for (const auto& alternative : alternativesWithOwnOption) {
        if (found->emulator->program == "x-terminal-emulator" && chosen == alternative.program) {
            commandOption = alternative.commandOption;
        }
    }
    TerminalLaunch launch{std::move(found->path), {}};
    launch.arguments.emplace_back(commandOption);
    launch.arguments.insert(launch.arguments.end(), command.begin(), command.end());
    return launch;
}

ResumeTerminal ResumeTerminal::choose(const std::optional<std::string>& storedRawValue) {
    if (storedRawValue) {
        if (const auto stored = fromRawValue(*storedRawValue); stored && stored->isInstalled()) {
            return *stored;
        }
    }
    for (const auto& terminal : allCases) {
        if (terminal.isInstalled()) {
            return terminal;
        }
    }
    return ResumeTerminal(Case::terminal);
}

ResumeTerminal ResumeTerminal::current() { return current(Preferences::shared()); }

ResumeTerminal ResumeTerminal::current(const Preferences& preferences) { return choose(storedRawValue(preferences)); }

std::optional<std::string> ResumeTerminal::storedRawValue(const Preferences& preferences) {
    const auto stored = preferences.resumeTerminal();
    return stored ? std::optional(stored->toStdString()) : std::nullopt;
}

void ResumeTerminal::save() const { save(Preferences::shared()); }

void ResumeTerminal::save(Preferences& preferences) const {
    preferences.setResumeTerminal(QString::fromUtf8(rawValue().data(), static_cast<qsizetype>(rawValue().size())));
}

}  // namespace vellowstrand
