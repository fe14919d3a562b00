#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace vellowstrand {

// What the resume runner in the terminal's window does, word for word.
struct ResumeWords {
    // Printed first in the window; empty for none.
    std::string notice;
    // The login shell that runs the agent's step, with the option that makes it run one command;
    // none runs it straight from the runner.
    std::optional<std::filesystem::path> loginShell;
    std::string loginShellOption;
    // $PATH for the agent; empty keeps the one the login shell (or the terminal) gave.
    std::string searchPath;
    // An absolute folder; the agent starts there.
    std::string folder;
    // The shell that the window goes on with once the agent ends, and its option (none: no option).
    std::filesystem::path interactiveShell;
    std::optional<std::string> interactiveOption;
    // The agent's absolute path and its arguments.
    std::vector<std::string> command;
};

// Hands a resume's words to a terminal window without putting them in the terminal's arguments
// or environment: terminals rewrite "$NAME" in their arguments, and one that hands the window to
// an instance already running passes on its arguments alone. The words go into a one-shot file
// (0600, created new) in the user's private runtime folder; the terminal runs /bin/sh with a
// fixed runner script and the file's path, both of plain characters. The runner takes the file,
// which tells that the resume started, reads the words as data and removes it.
class ResumeHandOver {
public:
    // Writes the runner and the one-shot file in `folder` (runtimeFolder() when none, or
    // /tmp/vellowstrand-<uid> when that path holds other than plain characters). Throws
    // std::system_error or std::runtime_error when the folder is not private or cannot be written.
    explicit ResumeHandOver(const ResumeWords& words, std::optional<std::filesystem::path> folder = std::nullopt);
    // Withdraws the file when nothing took it.
    ~ResumeHandOver();
    ResumeHandOver(const ResumeHandOver&) = delete;
    ResumeHandOver& operator=(const ResumeHandOver&) = delete;

    // What the terminal runs: /bin/sh, the runner and the file; only [A-Za-z0-9/._-] in them.
    const std::vector<std::string>& command() const { return command_; }
    const std::filesystem::path& file() const { return file_; }

    // Waits until the runner took the file; when the time is up (or a stop is requested) the file
    // is withdrawn, so a runner that comes later finds nothing to start. True when it was taken.
    bool awaitPickup(std::chrono::steady_clock::duration timeout, std::stop_token stop = {});

    // The runner's text, the same for every resume.
    static const std::string& runnerScript();

private:
    // Removes the file; false when the runner had already taken it.
    bool withdraw();

    std::filesystem::path file_;
    std::vector<std::string> command_;
    bool settled_ = false;
};

}  // namespace vellowstrand
