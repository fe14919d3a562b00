/*
 * Resolves a bare program name by testing the absolute folders of a colon-separated list in order;
 * the one-argument form takes that list from the environment.
 */
#include "platform/ExecutableSearch.hpp"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/LoginShell.hpp"

namespace vellowstrand {

namespace {

std::string searchPath() {
    if (const char* value = std::getenv("PATH")) {
        return value;
    }
    // The first call only asks for the size, which counts the terminating null removed below.
    std::string path(::confstr(_CS_PATH, nullptr, 0), '\0');
    if (!path.empty()) {
        ::confstr(_CS_PATH, path.data(), path.size());
        path.pop_back();
    }
    return path;
}

}  // namespace

std::optional<std::filesystem::path> ExecutableSearch::inPath(std::string_view name) {
    return inPath(name, searchPath());
}

std::optional<std::filesystem::path> ExecutableSearch::inPath(std::string_view name, std::string_view searchPath) {
    // Joining an absolute name would discard the folder.
    if (name.empty() || name.find('/') != std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view rest = searchPath;
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const std::string_view entry = rest.substr(0, colon);
        // With no colon left, npos + 1 would wrap to 0 and repeat the list forever.
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (entry.empty() || entry.front() != '/') {
            continue;
        }
        const auto candidate = std::filesystem::path(entry) / name;
        if (LoginShell::isExecutableFile(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

}  // namespace vellowstrand
