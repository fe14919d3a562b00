/*
 * Builds the errors of a failed resume: each factory joins its kind, a name and a status to a
 * finished sentence that becomes what(). The constructor is private, so new errors come from these
 * factories and kind and wording stay matched. The shell and the folder pass through visibleText()
 * before they enter a sentence.
 */
#include "ui/ResumeError.hpp"

#include <utility>

#include "platform/Utf8.hpp"

namespace vellowstrand {

ResumeError::ResumeError(Kind kind, std::string name, std::int32_t status, const std::string& description)
    : std::runtime_error(description), kind_(kind), name_(std::move(name)), status_(status) {}

ResumeError ResumeError::executableUnavailable(std::string_view toolName) {
    const std::string name(toolName);
    return {Kind::executableUnavailable, name, 0, "No working " + name + " executable was found"};
}

ResumeError ResumeError::terminalUnavailable(std::string_view displayName,
                                             const std::vector<std::string_view>& programs) {
    const std::string name(displayName);
    std::string lookedFor;
    for (std::size_t index = 0; index < programs.size(); ++index) {
        // The separator goes before every name but the first, and the last one gets "and": "a", "a
        // and b", "a, b and c".
        lookedFor += index == 0 ? "" : (index + 1 == programs.size() ? " and " : ", ");
        lookedFor += programs[index];
    }
    std::string description = name + " is not installed on this computer";
    // With no programs the bracketed part is left out and the sentence ends after "computer".
    if (!lookedFor.empty()) {
        description += " (looked for " + lookedFor + " on PATH)";
    }
    return {Kind::terminalUnavailable, name, 0, description + "."};
}

ResumeError ResumeError::terminalLaunchFailed(std::int32_t status) {
    // The one factory that sets a status from its caller; the name stays empty.
    return {Kind::terminalLaunchFailed, {}, status, "Terminal launch failed with status " + std::to_string(status)};
}

ResumeError ResumeError::loginShellFailed(std::string_view toolName, const std::string& shell,
                                          const std::string& failure) {
    const std::string name(toolName);
    // `failure` continues the words "it ...", so it has to be a verb phrase: "exited with status
    // 1" reads "(it exited with status 1)". The tool's name, not the shell's, is what name()
    // returns.
    return {Kind::loginShellFailed, name, 0,
            "Your login shell " + visibleText(shell) + " could not run a command (it " + failure + "), and no " +
                name + " executable was found on this application's PATH"};
}

ResumeError ResumeError::terminalDidNotStart(std::string_view program, long long seconds) {
    const std::string name(program);
    return {Kind::terminalDidNotStart, name, 0,
            name + " did not start the session within " + std::to_string(seconds) +
                " seconds. Try again once its windows have opened, or make another terminal the desktop's "
                "terminal (x-terminal-emulator)."};
}

ResumeError ResumeError::folderNotAbsolute(std::string_view folder) {
    // The displayable form is also what name() returns, so use that for display and not as a path
    // to open.
    const std::string shown = visibleText(folder);
    return {Kind::folderNotAbsolute, shown, 0,
            "The session's folder \"" + shown + "\" is not an absolute path, so it cannot be resumed"};
}

}  // namespace vellowstrand
