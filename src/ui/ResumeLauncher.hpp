#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "platform/LoginShell.hpp"
#include "ui/ResumeCommand.hpp"

namespace vellowstrand {

// The blocking half of a resume: finds the agent's tool, picks the terminal and opens its window.
// Each call waits on child processes, bounded by the limits, so it runs on a worker, never on
// the UI thread. Keeps nothing between calls; safe to copy to a worker.
class ResumeLauncher {
public:
    // What the terminal runs. No text of a session is ever parsed by a shell: the login shell reads
    // a constant command, and the folder, the agent and its arguments travel in the environment.
    struct TerminalCommand {
        // The login shell, "-lic" and the constant command.
        std::vector<std::string> arguments;
        // Variables to set for the terminal, which passes them on to the login shell.
        std::vector<std::pair<std::string, std::optional<std::string>>> environment;
    };

    struct Limits {
        // The login shell's "command -v"; a shell still running then means not found.
        std::chrono::steady_clock::duration lookupTimeout = LoginShell::defaultTimeout;
        // A Codex candidate's "--version"; one still running then is rejected.
        std::chrono::steady_clock::duration probeTimeout = std::chrono::seconds(3);
        // How long a started terminal is watched for an early failure. Some terminals return once
        // their window exists, others run as long as it is open: one still running is a success.
        std::chrono::steady_clock::duration launchWatch = std::chrono::seconds(1);
    };

    // With the usual limits.
    ResumeLauncher();
    explicit ResumeLauncher(Limits limits);

    // Resolves the command's tool, chooses the terminal from the stored preference and opens a window
    // of it in which the login shell changes to the working directory and runs the command. Success
    // means the terminal started; what the command does in it is not known here. Once `stop` is
    // requested the children it waits on are stopped and no terminal is started.
    // Throws ResumeError, or std::system_error when the terminal cannot be started or the
    // resume was stopped (std::errc::operation_canceled).
    void resume(const ResumeSpec& spec, const std::optional<std::string>& storedTerminal,
                std::stop_token stop = {}) const;

    // The tool's absolute path: VELLOWSTRAND_<TOOL>_PATH when it names an executable file, then the
    // login shell's answer, which is always asked. A Codex candidate must also answer "--version"
    // with status 0 in time. Throws ResumeError::executableUnavailable.
    std::filesystem::path resolveExecutable(const std::string& toolName, std::stop_token stop = {}) const;

    // Whether the program exits with status 0 within the probe's time-out when run with `arguments`.
    bool probeExecutable(const std::filesystem::path& path, const std::vector<std::string>& arguments,
                         std::stop_token stop = {}) const;

    // What the terminal runs: the login shell with "-lic" and a constant command that becomes a
    // plain /bin/sh, which changes to the session's folder and runs the agent as a job of its own:
    // Ctrl+C and Ctrl+\ reach only the agent, and an agent stopped by Ctrl+Z is continued rather
    // than left behind. Then the login shell goes on interactively (in the session's folder when it
    // exists), so the window stays open however the agent ends and what it said, or why it did not
    // start, stays readable.
    static TerminalCommand terminalCommand(const ResumeSpec& launched);

private:
    std::optional<std::filesystem::path> lookUpInLoginShell(const std::string& toolName, std::stop_token stop) const;
    void launch(const ResumeSpec& launched, const std::string& toolName,
                const std::optional<std::string>& storedTerminal, std::stop_token stop) const;

    Limits limits_;
};

}  // namespace vellowstrand
