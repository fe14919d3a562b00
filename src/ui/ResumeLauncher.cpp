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

// The only text the login shell reads, the same for every session. Single quotes alone, without
// a backslash or a "!" inside, read alike in every shell (fish and csh included). The login shell
// becomes /bin/sh at once, so nothing of it is left to give up its command at a Ctrl+C.
constexpr std::string_view loginShellCommand = R"(exec /bin/sh -c 'eval "$VELLOWSTRAND_RESUME_SCRIPT"')";

// Run by /bin/sh. The agent's words come from numbered variables (eval only ever sees constant
// text and a counter) and are removed before anything runs, like the other variables here.
// "set -m" runs the agent as a foreground job of its own: keyboard signals reach it alone, and a
// job stopped by Ctrl+Z is continued, since no shell would be left to bring it back. The trap
// keeps this shell alive where there is no terminal to control; caught, not ignored, so the agent
// still gets the signals.
constexpr std::string_view resumeScript = R"(set --
i=0
while [ "$i" -lt "${VELLOWSTRAND_RESUME_ARGUMENT_COUNT:-0}" ]; do
  eval "set -- \"\$@\" \"\$VELLOWSTRAND_RESUME_ARGUMENT_$i\""
  unset "VELLOWSTRAND_RESUME_ARGUMENT_$i"
  i=$((i + 1))
done
directory=$VELLOWSTRAND_RESUME_DIRECTORY
shell=${VELLOWSTRAND_RESUME_SHELL:-$SHELL}
unset VELLOWSTRAND_RESUME_SCRIPT VELLOWSTRAND_RESUME_DIRECTORY VELLOWSTRAND_RESUME_SHELL
unset VELLOWSTRAND_RESUME_ARGUMENT_COUNT CDPATH i
trap : INT QUIT
set -m 2>/dev/null
if cd -- "$directory"; then
  "$@"
  while jobs %% >/dev/null 2>&1; do fg %% >/dev/null; done
fi
exec "$shell" -l
)";

constexpr std::string_view argumentVariablePrefix = "VELLOWSTRAND_RESUME_ARGUMENT_";

// Nothing is started once the application is closing, and what was found is of no use then.
void throwIfStopped(const std::stop_token& stop) {
    if (stop.stop_requested()) {
        throw std::system_error(std::make_error_code(std::errc::operation_canceled));
    }
}

std::optional<std::filesystem::path> existingDirectory(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error) ? std::optional(std::filesystem::path(path)) : std::nullopt;
}

}  // namespace

ResumeLauncher::ResumeLauncher() : ResumeLauncher(Limits{}) {}

ResumeLauncher::ResumeLauncher(Limits limits) : limits_(limits) {}

void ResumeLauncher::resume(const ResumeSpec& spec, const std::optional<std::string>& storedTerminal,
                            std::stop_token stop) const {
    ResumeSpec launched = spec;
    launched.executable = resolveExecutable(spec.executable, stop).string();
    launch(launched, spec.executable, storedTerminal, stop);
}

std::filesystem::path ResumeLauncher::resolveExecutable(const std::string& toolName, std::stop_token stop) const {
    // Both candidates are absolute paths of executable files, or absent.
    const std::optional<std::filesystem::path> candidates[] = {LoginShell::toolOverride(toolName),
                                                               lookUpInLoginShell(toolName, stop)};
    throwIfStopped(stop);
    for (const auto& candidate : candidates) {
        if (!candidate) {
            continue;
        }
        if (toolName != codexToolName || probeExecutable(*candidate, {"--version"}, stop)) {
            return *candidate;
        }
        AppLog::resume().error("candidate_rejected agent=" + toolName);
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
        return false;
    }
}

ResumeLauncher::TerminalCommand ResumeLauncher::terminalCommand(const ResumeSpec& launched) {
    const std::string shell = loginShellPath().string();
    TerminalCommand command{{shell, "-lic", std::string(loginShellCommand)},
                            {{"VELLOWSTRAND_RESUME_SCRIPT", std::string(resumeScript)},
                             {"VELLOWSTRAND_RESUME_SHELL", shell},
                             {"VELLOWSTRAND_RESUME_DIRECTORY", launched.cwd}}};
    std::vector<std::string> words{launched.executable};
    words.insert(words.end(), launched.arguments.begin(), launched.arguments.end());
    command.environment.emplace_back("VELLOWSTRAND_RESUME_ARGUMENT_COUNT", std::to_string(words.size()));
    for (std::size_t index = 0; index < words.size(); ++index) {
        command.environment.emplace_back(std::string(argumentVariablePrefix) + std::to_string(index),
                                         std::move(words[index]));
    }
    return command;
}

std::optional<std::filesystem::path> ResumeLauncher::lookUpInLoginShell(const std::string& toolName,
                                                                         std::stop_token stop) const {
    try {
        return LoginShell::commandPath(toolName, limits_.lookupTimeout, std::move(stop));
    } catch (const std::system_error&) {
        // A shell that cannot start finds nothing; the tool may still have been named directly.
        return std::nullopt;
    }
}

void ResumeLauncher::launch(const ResumeSpec& launched, const std::string& toolName,
                            const std::optional<std::string>& storedTerminal, std::stop_token stop) const {
    const ResumeTerminal terminal = ResumeTerminal::choose(storedTerminal);
    TerminalCommand command = terminalCommand(launched);
    const auto terminalLaunch = terminal.launch(launched.cwd, command.arguments);
    if (!terminalLaunch) {
        throw ResumeError::terminalUnavailable(terminal.displayName(), terminal.programs());
    }
    // A window opened after the application began to close would surprise the user.
    throwIfStopped(stop);
    ChildProcessOptions options;
    options.executable = terminalLaunch->executable;
    options.arguments = terminalLaunch->arguments;
    options.environment = std::move(command.environment);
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
