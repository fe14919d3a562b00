#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace vellowstrand {

// The search path of the user's login shell, or why the shell gave none.
struct LoginShellAnswer {
    std::filesystem::path shell;
    // $PATH as the shell's start-up files left it; none when the shell failed.
    std::optional<std::string> searchPath;
    // Why the shell failed, in words that follow its path ("ended with status 1"); empty on success.
    std::string failure;
};

// Finds the agents' command-line tools the way the user's own terminal would.
// Tool names are lower-case letters, digits and "-"; any other name throws std::invalid_argument.
class LoginShell {
public:
    static constexpr std::chrono::seconds defaultTimeout{10};

    // Asks the login shell (loginShellPath()), interactive and in a session of its own, for its
    // $PATH with a program of its own, so every shell answers alike, those without "command"
    // included. The answer is the line after a marker line, so start-up files may print around
    // it. A shell that outlives the time-out, or is running when a stop is requested, is killed
    // with everything it started. Throws std::system_error when the shell cannot be started.
    static LoginShellAnswer searchPath(std::chrono::steady_clock::duration timeout = defaultTimeout,
                                       std::stop_token stop = {});

    // The first executable file named `toolName` on the login shell's search path; none when the
    // shell failed or no folder of it holds one. Throws std::system_error when the shell cannot
    // be started.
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

    // The option that makes the shell run the command word that follows as the user's terminal
    // would: "-lic", but tcsh takes "-l" only alone ("-ic" still reads its start-up file) and
    // elvish has no login mode ("-c").
    static std::string commandOption(const std::filesystem::path& shell);
    // The option that starts the shell as an interactive login shell: "-l", none for elvish.
    static std::optional<std::string> loginOption(const std::filesystem::path& shell);
};

}  // namespace vellowstrand
