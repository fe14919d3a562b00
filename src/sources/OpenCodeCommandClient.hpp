#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "sources/OpenCodeProjectDescriptor.hpp"
#include "sources/OpenCodeSessionDescriptor.hpp"

namespace vellowstrand {

// The only guards on the tool's commands: how long each may run and how much it may print.
struct OpenCodeCommandLimits {
    std::uint64_t listingOutputBytes = 8 * 1024 * 1024;
    std::chrono::steady_clock::duration listingTimeout = std::chrono::seconds(30);
    std::uint64_t exportOutputBytes = 64 * 1024 * 1024;
    std::chrono::steady_clock::duration exportTimeout = std::chrono::seconds(60);
};

// Runs the opencode tool's listing and export commands. Every run sends standard output and
// standard error to private temporary files that are gone when the call returns, and every call
// blocks until the child has ended; a requested stop ends the child at once. Failures are
// OpenCodeCommandError, or std::system_error when a temporary file or the child cannot be set up.
class OpenCodeCommandClient {
public:
    static constexpr std::string_view temporaryFilePrefix = "Vellowstrand-OpenCode-";

    // Locates the tool: VELLOWSTRAND_OPENCODE_PATH when it names an executable by an absolute
    // path, else the login shell. Throws OpenCodeCommandError::notInstalled, or std::system_error
    // when the login shell cannot be started.
    explicit OpenCodeCommandClient(OpenCodeCommandLimits limits = {});
    // Uses the executable as given, without any test.
    explicit OpenCodeCommandClient(std::filesystem::path executable, OpenCodeCommandLimits limits = {});

    const std::filesystem::path& executable() const { return executable_; }
    const OpenCodeCommandLimits& limits() const { return limits_; }

    // "debug scrap": the projects the tool knows.
    std::vector<OpenCodeProjectDescriptor> listProjects(std::stop_token stop = {}) const;

    // "session list --format json", run in `directory` (else in this process's directory), which
    // is also the directory of every listed session that names none.
    std::vector<OpenCodeSessionDescriptor> listSessions(const std::optional<std::filesystem::path>& directory,
                                                        std::stop_token stop = {}) const;

    // Told the size of a finished command's output before it is read into memory.
    using BeforeReading = std::function<void(std::uint64_t outputBytes)>;

    // "export <id>": the export's bytes. The id must be a safe identifier (else invalidSessionID,
    // before anything starts); the directory is used only when it is absolute.
    std::string exportSession(std::string_view sessionID, const std::optional<std::string>& directory,
                              std::stop_token stop = {}, const BeforeReading& beforeReading = {}) const;

    // Runs the tool with the arguments and returns its standard output.
    std::string run(const std::vector<std::string>& arguments, std::uint64_t outputLimit,
                    const std::optional<std::filesystem::path>& workingDirectory,
                    std::chrono::steady_clock::duration timeout, std::stop_token stop = {},
                    const BeforeReading& beforeReading = {}) const;

private:
    std::filesystem::path executable_;
    OpenCodeCommandLimits limits_;
};

}  // namespace vellowstrand
