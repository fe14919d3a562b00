#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vellowstrand {

// Why a session could not be resumed; what() is the description the user sees.
class ResumeError : public std::runtime_error {
public:
    enum class Kind {
        executableUnavailable,
        terminalUnavailable,
        terminalLaunchFailed,
        loginShellFailed,
        terminalDidNotStart,
        folderNotAbsolute
    };

    // No candidate for the agent's tool exists, or none is usable.
    static ResumeError executableUnavailable(std::string_view toolName);
    // The chosen terminal is not installed; carries its display name. The description names the
    // programs that were looked for, so the user knows what to install.
    static ResumeError terminalUnavailable(std::string_view displayName, const std::vector<std::string_view>& programs);
    // The terminal program ended with a status other than 0 (or the number of the signal that ended it).
    static ResumeError terminalLaunchFailed(std::int32_t status);

    // The login shell gave no search path (`failure` says why) and the tool is not on this
    // application's PATH either; carries the tool name. Tells a shell that failed from a missing tool.
    static ResumeError loginShellFailed(std::string_view toolName, const std::string& shell,
                                        const std::string& failure);
    // The terminal program started but nothing in it took the resume within `seconds`; carries
    // the program's name.
    static ResumeError terminalDidNotStart(std::string_view program, long long seconds);
    // The session's folder is not an absolute path; carries the folder as it can be shown.
    static ResumeError folderNotAbsolute(std::string_view folder);

    Kind kind() const { return kind_; }
    // The tool name, the terminal's display name or program, or the folder; empty for a failed launch.
    const std::string& name() const { return name_; }
    std::int32_t status() const { return status_; }

private:
    ResumeError(Kind kind, std::string name, std::int32_t status, const std::string& description);

    Kind kind_;
    std::string name_;
    std::int32_t status_;
};

}  // namespace vellowstrand
