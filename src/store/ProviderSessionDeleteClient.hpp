#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/LoginShell.hpp"
#include "store/DomainTypes.hpp"
#include "store/ProviderDeleteError.hpp"

namespace vellowstrand {

// Bounds of one delete command run; tests shorten them.
struct ProviderDeleteLimits {
    std::chrono::steady_clock::duration deadline = std::chrono::seconds(30);
    std::uint64_t outputLimit = 1'048'576;  // standard output and standard error together
    std::chrono::steady_clock::duration pollInterval = std::chrono::milliseconds(50);
    std::chrono::steady_clock::duration killGrace = std::chrono::milliseconds(100);
    std::chrono::steady_clock::duration shellLookupTimeout = LoginShell::defaultTimeout;
};

// Deletes one session at its source with the agent's own tool (codex, gemini, opencode).
// The session id is checked first and only ever passed as an argument of its own.
class ProviderSessionDeleteClient {
public:
    using ExecutableTable = std::map<SourceKind, std::filesystem::path>;

    // An entry of the table is used as it is; a source without one has its tool located
    // (VELLOWSTRAND_<TOOL>_PATH, then the login shell) on every delete.
    explicit ProviderSessionDeleteClient(ExecutableTable executablePaths = {}, ProviderDeleteLimits limits = {});

    // Returns only when the agent's command exited with status 0. Throws ProviderDeleteError, or
    // std::system_error when the output file or a process cannot be set up.
    void deleteSession(SourceKind source, const std::string& sourceSessionID,
                       const std::optional<std::filesystem::path>& workingDirectory) const;

    const ExecutableTable& executablePaths() const { return executablePaths_; }
    const ProviderDeleteLimits& limits() const { return limits_; }

private:
    std::filesystem::path resolveExecutable(SourceKind source, const std::string& toolName) const;

    ExecutableTable executablePaths_;
    ProviderDeleteLimits limits_;
};

}  // namespace vellowstrand
