#include "platform/LoginShell.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "platform/ChildProcess.hpp"
#include "platform/Paths.hpp"
#include "platform/Utf8.hpp"

namespace vellowstrand {

namespace {

// A start-up file that prints without end must not fill the memory.
constexpr std::uint64_t lookupOutputLimit = 1 << 20;

// The name reaches a shell command line, so it is kept to a plain alphabet.
void requireToolName(std::string_view toolName) {
    const auto allowed = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; };
    bool valid = !toolName.empty() && toolName.front() != '-';
    for (const char c : toolName) {
        valid = valid && allowed(c);
    }
    if (!valid) {
        throw std::invalid_argument("Invalid tool name: " + std::string(toolName));
    }
}

std::optional<std::filesystem::path> executableAbsolutePath(std::string_view text) {
    if (text.empty() || text.front() != '/' || !LoginShell::isExecutableFile(std::filesystem::path(text))) {
        return std::nullopt;
    }
    return std::filesystem::path(text);
}

// Start-up files may print lines of their own before the answer.
std::string_view lastNonEmptyLine(std::string_view text) {
    while (!text.empty() && text.back() == '\n') {
        text.remove_suffix(1);
    }
    const auto lineFeed = text.rfind('\n');
    return lineFeed == std::string_view::npos ? text : text.substr(lineFeed + 1);
}

}  // namespace

std::optional<std::filesystem::path> LoginShell::commandPath(std::string_view toolName,
                                                             std::chrono::steady_clock::duration timeout,
                                                             std::stop_token stop) {
    requireToolName(toolName);
    ChildProcessOptions options;
    options.executable = loginShellPath();
    options.arguments = {"-lic", "command -v -- " + std::string(toolName)};
    options.newSession = true;
    options.standardOutput = ChildOutput::pipe();
    options.timeout = timeout;
    options.outputLimit = lookupOutputLimit;
    options.stop = std::move(stop);
    const auto result = ChildProcess::run(options);
    if (!result.succeeded() || !isValidUtf8(result.output)) {
        return std::nullopt;
    }
    return executableAbsolutePath(lastNonEmptyLine(result.output));
}

std::optional<std::filesystem::path> LoginShell::locateTool(std::string_view toolName,
                                                            std::chrono::steady_clock::duration timeout) {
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
        name.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    }
    return name + "_PATH";
}

bool LoginShell::isExecutableFile(const std::filesystem::path& path) {
    struct stat attributes {};
    return ::stat(path.c_str(), &attributes) == 0 && S_ISREG(attributes.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace vellowstrand
