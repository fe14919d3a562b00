#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace vellowstrand {

// Finds the agents' command-line tools the way the user's own terminal would.
// Tool names are lower-case letters, digits and "-"; any other name throws std::invalid_argument.
class LoginShell {
public:
    static constexpr std::chrono::seconds defaultTimeout{10};

    // Runs "command -v -- NAME" in an interactive login shell (loginShellPath()) of its own session.
    // The answer is the last non-empty line of the output when the shell exits with status 0, the
    // output is UTF-8 and that line is an absolute path to an executable file. A shell that outlives
    // the time-out, or is running when a stop is requested, is killed with everything it started,
    // and the tool counts as not found. Throws std::system_error when the shell cannot be started.
    static std::optional<std::filesystem::path> commandPath(std::string_view toolName,
                                                            std::chrono::steady_clock::duration timeout = defaultTimeout,
                                                            std::stop_token stop = {});

    // VELLOWSTRAND_<TOOL>_PATH when it names an executable file by an absolute path, else commandPath.
    static std::optional<std::filesystem::path> locateTool(std::string_view toolName,
                                                           std::chrono::steady_clock::duration timeout = defaultTimeout);

    // The value of VELLOWSTRAND_<TOOL>_PATH when it counts: absolute and an executable file.
    static std::optional<std::filesystem::path> toolOverride(std::string_view toolName);

    // "VELLOWSTRAND_" + the name in upper case + "_PATH".
    static std::string overrideVariable(std::string_view toolName);

    // A regular file (after symbolic links) that this user may execute; a directory is not one.
    static bool isExecutableFile(const std::filesystem::path& path);
};

}  // namespace vellowstrand
