#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/LoginShell.hpp"
#include "ui/ResumeHandOver.hpp"
#include "ui/ResumeCommand.hpp"

namespace vellowstrand {

// The blocking half of a resume: finds the agent's tool, picks the terminal and opens its window.
// Each call waits on child processes, bounded by the limits, so it runs on a worker, never on
// the UI thread. Keeps nothing between calls; safe to copy to a worker.
class ResumeLauncher {
public:
    struct Limits {
        // The login shell's answer; a shell still running then failed.
        std::chrono::steady_clock::duration lookupTimeout = LoginShell::defaultTimeout;
        // A Codex candidate's "--version"; one still running then is rejected.
        std::chrono::steady_clock::duration probeTimeout = std::chrono::seconds(3);
        // How long a started terminal is watched for an early failure. Some terminals return once
        // their window exists, others run as long as it is open: one still running is a success.
        std::chrono::steady_clock::duration launchWatch = std::chrono::seconds(1);
        // How long the started terminal has to take the resume's one-shot file. A terminal that
        // hands its window to an instance already running returns before the window exists, so
        // its status alone says nothing.
        std::chrono::steady_clock::duration pickupTimeout = std::chrono::seconds(10);
    };

    // With the usual limits.
    ResumeLauncher();
    explicit ResumeLauncher(Limits limits);

    // Resolves the command's tool, chooses the terminal from the stored preference and opens a window
    // of it in which the login shell changes to the working directory and runs the command (see
    // ResumeHandOver). Success means the window took the resume; what the agent does in it is not
    // known here. Once `stop` is requested the children it waits on are stopped and no terminal is
    // started. Throws ResumeError (a folder that is not absolute is refused before anything runs),
    // or std::system_error when the terminal cannot be started or the resume was stopped
    // (std::errc::operation_canceled).
    void resume(const ResumeSpec& spec, const std::optional<std::string>& storedTerminal,
                std::stop_token stop = {}) const;

    // The tool's absolute path: VELLOWSTRAND_<TOOL>_PATH when it names an executable file, then the
    // first on the login shell's search path, which is always asked, or on this application's PATH
    // when the shell failed. A Codex candidate must also answer "--version" with status 0 in time.
    // Throws ResumeError::executableUnavailable, or loginShellFailed when the shell failed.
    std::filesystem::path resolveExecutable(const std::string& toolName, std::stop_token stop = {}) const;

    // What the window runs for the launched spec, after the login shell answered `shell`: through
    // the login shell when it answered, else straight, with this application's PATH and a notice
    // that names the shell and why it failed, ending in /bin/sh.
    static ResumeWords wordsFor(const ResumeSpec& launched, const LoginShellAnswer& shell);

    // Whether the program exits with status 0 within the probe's time-out when run with `arguments`.
    bool probeExecutable(const std::filesystem::path& path, const std::vector<std::string>& arguments,
                         std::stop_token stop = {}) const;

private:
    LoginShellAnswer askLoginShell(std::stop_token stop) const;
    std::filesystem::path resolveExecutable(const std::string& toolName, const LoginShellAnswer& shell,
                                            std::stop_token stop) const;
    void launch(const ResumeWords& words, const std::string& toolName,
                const std::optional<std::string>& storedTerminal, std::stop_token stop) const;

    Limits limits_;
};

}  // namespace vellowstrand
