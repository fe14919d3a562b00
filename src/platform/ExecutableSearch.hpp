#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace vellowstrand {

// Finds programs the way a shell would run them by name, without running a shell.
class ExecutableSearch {
public:
    // The first directory of $PATH (the system's default path when unset) holding `name` as an
    // executable regular file. Empty and relative entries are skipped: a program is never taken
    // from wherever this process happens to run. Asks the file system afresh on every call.
    static std::optional<std::filesystem::path> inPath(std::string_view name);
    // The same search through the folders of `searchPath`, a list in the form of $PATH.
    static std::optional<std::filesystem::path> inPath(std::string_view name, std::string_view searchPath);
};

}  // namespace vellowstrand
