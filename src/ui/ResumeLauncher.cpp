#include "ui/ResumeLauncher.hpp"

#include <system_error>

#include "platform/AppLog.hpp"
#include "platform/ChildProcess.hpp"
#include "platform/Paths.hpp"
#include "ui/ResumeError.hpp"
#include "ui/ResumeTerminal.hpp"

namespace vellowstrand {

namespace {

constexpr std::string_view codexToolName = "codex";
constexpr auto probePollInterval = std::chrono::milliseconds(25);

std::optional<std::filesystem::path> existingDirectory(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error) ? std::optional(std::filesystem::path(path)) : std::nullopt;
}

}  // namespace

ResumeLauncher::ResumeLauncher() : ResumeLauncher(Limits{}) {}

ResumeLauncher::ResumeLauncher(Limits limits) : limits_(limits) {}

void ResumeLauncher::resume(const ResumeSpec& spec, const std::optional<std::string>& storedTerminal) const {
    ResumeSpec launched = spec;
    launched.executable = resolveExecutable(spec.executable).string();
    launch(launched, spec.executable, storedTerminal);
}

std::filesystem::path ResumeLauncher::resolveExecutable(const std::string& toolName) const {
    // Both candidates are absolute paths of executable files, or absent.
    const std::optional<std::filesystem::path> candidates[] = {LoginShell::toolOverride(toolName),
                                                               lookUpInLoginShell(toolName)};
    for (const auto& candidate : candidates) {
        if (!candidate) {
            continue;
        }
        if (toolName != codexToolName || probeExecutable(*candidate, {"--version"})) {
            return *candidate;
        }
        AppLog::resume().error("candidate_rejected agent=" + toolName);
    }
    throw ResumeError::executableUnavailable(toolName);
}

bool ResumeLauncher::probeExecutable(const std::filesystem::path& path,
                                     const std::vector<std::string>& arguments) const {
    ChildProcessOptions options;
    options.executable = path;
    options.arguments = arguments;
    options.newSession = true;
    options.timeout = limits_.probeTimeout;
    options.pollInterval = probePollInterval;
    try {
        return ChildProcess::run(options).succeeded();
    } catch (const std::system_error&) {
        return false;
    }
}

std::vector<std::string> ResumeLauncher::terminalCommand(const ResumeSpec& launched) {
    const std::string shell = loginShellPath().string();
    // An interactive shell gives up the rest of its command when its foreground job dies of Ctrl+C
    // (bash, zsh) or Ctrl+\ (zsh), and the window would close. So the agent runs under a plain sh
    // that catches both and then exits with the agent's status: the shell only ever sees an exit.
    // Caught, not ignored: an ignored signal would stay ignored in the agent, which must get it.
    ResumeSpec wrapped = launched;
    wrapped.executable = "/bin/sh";
    wrapped.arguments = {"-c", "trap : INT QUIT; \"$@\"", "sh", launched.executable};
    wrapped.arguments.insert(wrapped.arguments.end(), launched.arguments.begin(), launched.arguments.end());
    // A new line rather than "&&": the shell follows whether the folder or the agent failed.
    return {shell, "-lic", wrapped.shellCommand() + "\nexec " + shellQuote(shell) + " -l"};
}

std::optional<std::filesystem::path> ResumeLauncher::lookUpInLoginShell(const std::string& toolName) const {
    try {
        return LoginShell::commandPath(toolName, limits_.lookupTimeout);
    } catch (const std::system_error&) {
        // A shell that cannot start finds nothing; the tool may still have been named directly.
        return std::nullopt;
    }
}

void ResumeLauncher::launch(const ResumeSpec& launched, const std::string& toolName,
                            const std::optional<std::string>& storedTerminal) const {
    const ResumeTerminal terminal = ResumeTerminal::choose(storedTerminal);
    const auto terminalLaunch = terminal.launch(launched.cwd, terminalCommand(launched));
    if (!terminalLaunch) {
        throw ResumeError::terminalUnavailable(terminal.displayName(), terminal.programs());
    }
    ChildProcessOptions options;
    options.executable = terminalLaunch->executable;
    options.arguments = terminalLaunch->arguments;
    options.workingDirectory = existingDirectory(launched.cwd);
    // The window must not belong to this application's session or die with its process group.
    options.newSession = true;
    AppLog::resume().notice("launch_requested agent=" + toolName + " terminal=" + std::string(terminal.rawValue()));
    const auto ended = ChildProcess::launch(options, limits_.launchWatch);
    if (ended && !ended->succeeded()) {
        AppLog::resume().error("launcher_failed status=" + std::to_string(ended->status));
        throw ResumeError::terminalLaunchFailed(ended->status);
    }
    // The agent's own outcome shows in the window, which stays open; all that is known is this.
    AppLog::resume().notice("terminal_started agent=" + toolName);
}

}  // namespace vellowstrand
