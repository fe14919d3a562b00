/*
 * Carries one resume from request to open window, blocking its caller throughout. The login shell
 * is asked once, and its answer decides both where the tool is looked up and how the window runs
 * it. A terminal is then started with the hand-over's command, and the resume counts as done when
 * the runner takes the one-shot file. Stop requests are checked between these steps and surface as
 * operation_canceled.
 */
#include "ui/ResumeLauncher.hpp"

#include <cstdlib>
#include <system_error>

#include "platform/AppLog.hpp"
#include "platform/ChildProcess.hpp"
#include "platform/ExecutableSearch.hpp"
#include "platform/Paths.hpp"
#include "platform/Utf8.hpp"
#include "ui/ResumeError.hpp"
#include "ui/ResumeTerminal.hpp"

namespace vellowstrand {

namespace {

constexpr std::string_view codexToolName = "codex";
constexpr auto probePollInterval = std::chrono::milliseconds(25);

// The PATH this application runs with, the best guess when the login shell gives none.
std::string ownSearchPath() {
    // An unset PATH becomes an empty string, which the runner treats as "keep the PATH already
    // there".
    const char* value = std::getenv("PATH");
    return value == nullptr ? std::string() : std::string(value);
}

// The failure text follows "it", so it has to be a predicate: "could not be started: Permission
// denied" gives "(it could not be started: Permission denied)".
std::string shellFailureNotice(const LoginShellAnswer& shell) {
    return "Your login shell " + visibleText(shell.shell.string()) + " could not run a command (it " +
           shell.failure + "). Vellowstrand starts the agent with its own PATH and leaves you in /bin/sh.";
}

// Nothing is started once the application is closing, and what was found is of no use then.
void throwIfStopped(const std::stop_token& stop) {
    if (stop.stop_requested()) {
        throw std::system_error(std::make_error_code(std::errc::operation_canceled));
    }
}

std::optional<std::filesystem::path> existingDirectory(const std::filesystem::path& path) {
    // With an error code, a path that cannot be examined counts as no directory instead of
    // throwing.
    std::error_code error;
    return std::filesystem::is_directory(path, error) ? std::optional(path) : std::nullopt;
}

}  // namespace

ResumeLauncher::ResumeLauncher() : ResumeLauncher(Limits{}) {}

ResumeLauncher::ResumeLauncher(Limits limits) : limits_(limits) {}

void ResumeLauncher::resume(const ResumeSpec& spec, const std::optional<std::string>& storedTerminal,
                            std::stop_token stop) const {
    // A relative folder would be taken from wherever the window's shell happens to stand.
    if (spec.cwd.empty() || spec.cwd.front() != '/') {
        throw ResumeError::folderNotAbsolute(spec.cwd);
    }
    const LoginShellAnswer shell = askLoginShell(stop);
    ResumeSpec launched = spec;
    // Only the copy gets the absolute path; the tool's short name in spec is still needed for the
    // log lines.
    launched.executable = resolveExecutable(spec.executable, shell, stop).string();
    launch(wordsFor(launched, shell), spec.executable, storedTerminal, stop);
}

std::filesystem::path ResumeLauncher::resolveExecutable(const std::string& toolName, std::stop_token stop) const {
    return resolveExecutable(toolName, askLoginShell(stop), stop);
}

std::filesystem::path ResumeLauncher::resolveExecutable(const std::string& toolName, const LoginShellAnswer& shell,
                                                        std::stop_token stop) const {
    // Both candidates are absolute paths of executable files, or absent.
    const std::optional<std::filesystem::path> candidates[] = {
        LoginShell::toolOverride(toolName),
        ExecutableSearch::inPath(toolName, shell.searchPath ? *shell.searchPath : ownSearchPath())};
    // askLoginShell turns a std::system_error into a failed answer, so without this check a stop
    // that ended the lookup that way could be reported as a broken login shell.
    throwIfStopped(stop);
    for (const auto& candidate : candidates) {
        if (!candidate) {
            continue;
        }
        // Other tools are accepted without being run. A codex override that fails its probe is not
        // final: the loop goes on to the one found on the search path.
        if (toolName != codexToolName || probeExecutable(*candidate, {"--version"}, stop)) {
            return *candidate;
        }
        AppLog::resume().error("candidate_rejected agent=" + toolName);
    }
    // Without the shell's PATH only this application's own was searched, so the shell's failure
    // explains more than a missing tool would.
    if (!shell.searchPath) {
        throw ResumeError::loginShellFailed(toolName, shell.shell.string(), shell.failure);
    }
    throw ResumeError::executableUnavailable(toolName);
}

bool ResumeLauncher::probeExecutable(const std::filesystem::path& path, const std::vector<std::string>& arguments,
                                     std::stop_token stop) const {
    ChildProcessOptions options;
    options.executable = path;
    options.arguments = arguments;
    options.newSession = true;
    options.timeout = limits_.probeTimeout;
    options.pollInterval = probePollInterval;
    options.stop = std::move(stop);
    try {
        return ChildProcess::run(options).succeeded();
    } catch (const std::system_error&) {
        // A program that cannot even be started is rejected like one that exits with an error, so
        // the next candidate still gets its turn.
        return false;
    }
}

ResumeWords ResumeLauncher::wordsFor(const ResumeSpec& launched, const LoginShellAnswer& shell) {
    ResumeWords words;
    words.folder = launched.cwd;
    // The runner executes these words as they stand, so the program comes first: "/opt/bin/codex"
    // with arguments "a" and "b" gives three words.
    words.command.push_back(launched.executable);
    words.command.insert(words.command.end(), launched.arguments.begin(), launched.arguments.end());
    if (shell.searchPath) {
        // searchPath stays empty here, so the agent keeps the PATH that the login shell sets up.
        words.loginShell = shell.shell;
        words.loginShellOption = LoginShell::commandOption(shell.shell);
        words.interactiveShell = shell.shell;
        words.interactiveOption = LoginShell::loginOption(shell.shell);
    } else {
        // loginShell stays unset here, which makes the runner go on in /bin/sh without trying the
        // failed shell again.
        words.notice = shellFailureNotice(shell);
        words.searchPath = ownSearchPath();
        words.interactiveShell = "/bin/sh";
        words.interactiveOption = "-i";
    }
    return words;
}

LoginShellAnswer ResumeLauncher::askLoginShell(std::stop_token stop) const {
    LoginShellAnswer answer;
    try {
        answer = LoginShell::searchPath(limits_.lookupTimeout, std::move(stop));
    } catch (const std::system_error& error) {
        // A shell that cannot be started becomes an answer without a search path, so the resume
        // can go on with this application's PATH.
        answer = {loginShellPath(), std::nullopt, "could not be started: " + error.code().message()};
    }
    if (!answer.searchPath) {
        AppLog::resume().error("login_shell_failed shell=" + visibleText(answer.shell.string()) +
                               " reason=" + answer.failure);
    }
    return answer;
}

void ResumeLauncher::launch(const ResumeWords& words, const std::string& toolName,
                            const std::optional<std::string>& storedTerminal, std::stop_token stop) const {
    const ResumeTerminal terminal = ResumeTerminal::choose(storedTerminal);
    // Lives until this function ends: a throw before the pickup wait destroys it and withdraws the
    // file, so a window that opens late finds nothing to run.
    ResumeHandOver handOver(words);
    const auto terminalLaunch = terminal.launch(handOver.command());
    // choose() falls back to "terminal" even when none of its programs is installed, so there may
    // be nothing to launch.
    if (!terminalLaunch) {
        throw ResumeError::terminalUnavailable(terminal.displayName(), terminal.programs());
    }
    // A window opened after the application began to close would surprise the user.
    throwIfStopped(stop);
    ChildProcessOptions options;
    options.executable = terminalLaunch->executable;
    options.arguments = terminalLaunch->arguments;
    // This is the terminal's own folder, left unset when the home folder is missing; the runner
    // changes to the session's folder by itself.
    options.workingDirectory = existingDirectory(homeDirectory());
    // The window must not belong to this application's session or die with its process group.
    options.newSession = true;
    AppLog::resume().notice("launch_requested agent=" + toolName + " terminal=" + std::string(terminal.rawValue()));
    const auto ended = ChildProcess::launch(options, limits_.launchWatch);
    // No value means the terminal is still running after launchWatch. Exit status 1 within that
    // time throws here, while status 0 or a running terminal goes on to the pickup wait.
    if (ended && !ended->succeeded()) {
        AppLog::resume().error("launcher_failed status=" + std::to_string(ended->status));
        throw ResumeError::terminalLaunchFailed(ended->status);
    }
    if (!handOver.awaitPickup(limits_.pickupTimeout, stop)) {
        // A false result covers both a time-out and a stop; the stop is ruled out first, so
        // closing the application is not blamed on the terminal.
        throwIfStopped(stop);
        const std::string program = terminalLaunch->executable.filename().string();
        AppLog::resume().error("terminal_did_not_start terminal=" + program);
        // The cast drops fractions: the default limit reports 10, and 1500 ms would report 1.
        throw ResumeError::terminalDidNotStart(
            program, std::chrono::duration_cast<std::chrono::seconds>(limits_.pickupTimeout).count());
    }
    // The agent's own outcome shows in the window, which stays open; all that is known is this.
    AppLog::resume().notice("terminal_started agent=" + toolName);
}

}  // namespace vellowstrand
