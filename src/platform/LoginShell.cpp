/*
 * Finds a command-line tool from an override variable or, failing that, by running the user's
 * login shell and searching the PATH it reports. locateTool tries toolOverride and then
 * commandPath, which takes the path from searchPath and passes it to ExecutableSearch. A marker
 * handed over in the environment separates the answer from whatever start-up files print. Nothing
 * is cached, so each lookup that gets as far as the shell starts it again and may block until the
 * time-out.
 */
#include "platform/LoginShell.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "platform/ChildProcess.hpp"
#include "platform/ExecutableSearch.hpp"
#include "platform/Paths.hpp"
#include "platform/Utf8.hpp"

namespace vellowstrand {

namespace {

// A start-up file that prints without end must not fill the memory.
constexpr std::uint64_t lookupOutputLimit = 1 << 20;

// The name reaches a shell command line, so it is kept to a plain alphabet.
void requireToolName(std::string_view toolName) {
    const auto allowed = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; };
    // "my-tool2" passes; an empty name, "-x", "Tool" and "a/b" do not.
    bool valid = !toolName.empty() && toolName.front() != '-';
    for (const char c : toolName) {
        valid = valid && allowed(c);
    }
    if (!valid) {
        throw std::invalid_argument("Invalid tool name: " + std::string(toolName));
    }
}

std::optional<std::filesystem::path> executableAbsolutePath(std::string_view text) {
    // The empty test must come first, since front() needs at least one character.
    if (text.empty() || text.front() != '/' || !LoginShell::isExecutableFile(std::filesystem::path(text))) {
        return std::nullopt;
    }
    return std::filesystem::path(text);
}

// Printed on a line of its own just before the search path. A start-up file or a shell that
// sets the window's title may print before it on the same line, so it ends the line it is on.
constexpr std::string_view markerVariable = "VELLOWSTRAND_SEARCH_PATH_FOLLOWS";
// printenv prints the values of its arguments in order, one to a line, so this text and a newline
// come directly before the value of PATH.
constexpr std::string_view marker = "vellowstrand-search-path-follows";

// A program's absolute path runs alike in every shell, and it is the same printenv everywhere.
const std::string searchPathCommand = "/usr/bin/printenv " + std::string(markerVariable) + " PATH";

// Takes the last marker, so earlier copies in the output do not count. "hi
// vellowstrand-search-path-follows\n/usr/bin:/bin\nbye\n" gives "/usr/bin:/bin". The path's own
// line must end in a newline too; a line that was cut short gives none rather than part of a path.
std::optional<std::string> lineAfterMarker(std::string_view text) {
    const std::string needle = std::string(marker) + "\n";
    const auto found = text.rfind(needle);
    if (found == std::string_view::npos) {
        return std::nullopt;
    }
    text.remove_prefix(found + needle.size());
    const auto lineEnd = text.find('\n');
    if (lineEnd == std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(text.substr(0, lineEnd));
}

// The shell's own name, also when it is reached by a link such as /bin/csh.
std::filesystem::path shellName(const std::filesystem::path& shell) {
    std::error_code error;
    // When the path cannot be resolved, the name is taken from the path as given, so this does not
    // throw for a missing shell.
    const auto real = std::filesystem::canonical(shell, error);
    return (error ? shell : real).filename();
}

std::string describeFailure(const ChildProcessResult& result) {
    using Ending = ChildProcessResult::Ending;
    switch (result.ending) {
        case Ending::exited:
            return "ended with status " + std::to_string(result.status);
        case Ending::signalled:
            return "was ended by signal " + std::to_string(result.status);
        case Ending::timedOut:
            return "did not answer in time";
        case Ending::outputTooLarge:
            return "printed too much";
        case Ending::stopped:
            break;
    }
    return "was stopped";
}

}  // namespace

LoginShellAnswer LoginShell::searchPath(std::chrono::steady_clock::duration timeout, std::stop_token stop) {
    LoginShellAnswer answer{loginShellPath(), std::nullopt, {}};
    ChildProcessOptions options;
    options.executable = answer.shell;
    options.arguments = {commandOption(answer.shell), searchPathCommand};
    // The command line holds only the variable's name. A shell that echoes its commands therefore
    // does not print the marker's text, which lineAfterMarker would otherwise find.
    options.environment = {{std::string(markerVariable), std::string(marker)}};
    options.newSession = true;
    options.standardOutput = ChildOutput::pipe();
    options.timeout = timeout;
    options.outputLimit = lookupOutputLimit;
    options.stop = std::move(stop);
    const auto result = ChildProcess::run(options);
    if (!result.succeeded()) {
        answer.failure = describeFailure(result);
        return answer;
    }
    answer.searchPath = lineAfterMarker(result.output);
    // Output that is not valid UTF-8 is dropped as well. The reset keeps the rule that an answer
    // has either a search path or a failure text, not both.
    if (!answer.searchPath || !isValidUtf8(*answer.searchPath)) {
        answer.searchPath.reset();
        answer.failure = "did not print its search path";
    }
    return answer;
}

std::optional<std::filesystem::path> LoginShell::commandPath(std::string_view toolName,
                                                             std::chrono::steady_clock::duration timeout,
                                                             std::stop_token stop) {
    // Checked before the shell starts, so a bad name throws at once instead of after a slow
    // lookup.
    requireToolName(toolName);
    const auto answer = searchPath(timeout, std::move(stop));
    return answer.searchPath ? ExecutableSearch::inPath(toolName, *answer.searchPath) : std::nullopt;
}

std::optional<std::filesystem::path> LoginShell::locateTool(std::string_view toolName,
                                                            std::chrono::steady_clock::duration timeout) {
    // An override that is set but relative, or that names no executable file, is passed over
    // without an error and the shell is asked instead.
    if (auto path = toolOverride(toolName)) {
        return path;
    }
    return commandPath(toolName, timeout);
}

std::optional<std::filesystem::path> LoginShell::toolOverride(std::string_view toolName) {
    const char* value = std::getenv(overrideVariable(toolName).c_str());
    return value == nullptr ? std::nullopt : executableAbsolutePath(value);
}

std::string LoginShell::overrideVariable(std::string_view toolName) {
    requireToolName(toolName);
    std::string name = "VELLOWSTRAND_";
    for (const char c : toolName) {
        // Plain ASCII arithmetic, so the locale has no say. Digits and "-" are kept: "my-tool"
        // gives "VELLOWSTRAND_MY-TOOL_PATH".
        name.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    }
    return name + "_PATH";
}

std::string LoginShell::commandOption(const std::filesystem::path& shell) {
    const auto name = shellName(shell);
    if (name == "tcsh") {
        return "-ic";
    }
    return name == "elvish" ? "-c" : "-lic";
}

std::optional<std::string> LoginShell::loginOption(const std::filesystem::path& shell) {
    return shellName(shell) == "elvish" ? std::nullopt : std::optional<std::string>("-l");
}

bool LoginShell::isExecutableFile(const std::filesystem::path& path) {
    struct stat attributes {};
    // The regular-file test is needed because access() with X_OK also succeeds for a directory
    // that may be searched. stat() follows links, so a link to a program counts.
    return ::stat(path.c_str(), &attributes) == 0 && S_ISREG(attributes.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace vellowstrand
