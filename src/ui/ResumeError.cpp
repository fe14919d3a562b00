#include "ui/ResumeError.hpp"

#include <utility>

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
        lookedFor += index == 0 ? "" : (index + 1 == programs.size() ? " and " : ", ");
        lookedFor += programs[index];
    }
    std::string description = name + " is not installed on this computer";
    if (!lookedFor.empty()) {
        description += " (looked for " + lookedFor + " on PATH)";
    }
    return {Kind::terminalUnavailable, name, 0, description + "."};
}

ResumeError ResumeError::terminalLaunchFailed(std::int32_t status) {
    return {Kind::terminalLaunchFailed, {}, status, "Terminal launch failed with status " + std::to_string(status)};
}

}  // namespace vellowstrand
