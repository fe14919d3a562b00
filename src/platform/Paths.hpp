#pragma once

#include <sys/types.h>

#include <filesystem>

namespace vellowstrand {

// $HOME when set and absolute, else the user's home from the password database.
std::filesystem::path homeDirectory();

// $name when set and not empty, relative or not, else the fallback.
std::filesystem::path environmentPathOr(const char* name, const std::filesystem::path& fallback);

// $SHELL when set and absolute, else the user's shell from the password database when absolute,
// else /bin/sh.
std::filesystem::path loginShellPath();

// $XDG_DATA_HOME when absolute, else ~/.local/share; created when missing.
std::filesystem::path applicationSupportDirectory();

// $XDG_CONFIG_HOME when absolute, else ~/.config.
std::filesystem::path configurationDirectory();

// $TMPDIR when absolute, else /tmp.
std::filesystem::path temporaryDirectory();

// Creates the directory (and missing parents) private (0700); an existing one keeps its mode.
void createPrivateDirectory(const std::filesystem::path& directory);

// The user's folder for sockets and one-shot files: `runtimeDirectory` ($XDG_RUNTIME_DIR) when
// it is absolute, else the folder "vellowstrand-<uid>" under /tmp.
std::filesystem::path runtimeFolder(const char* runtimeDirectory, uid_t uid);
// The same from the environment and this process's user.
std::filesystem::path runtimeFolder();

// Makes `folder` when it is missing (mode 0700) and checks that it is a real folder of this user
// that nobody else may enter; throws std::runtime_error otherwise.
void ensurePrivateFolder(const std::filesystem::path& folder);

}  // namespace vellowstrand
