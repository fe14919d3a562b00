/*
 * Works out the program's standard folders and the login shell, and creates folders that only
 * their owner may use. Most lookups go through absoluteEnvironmentPath, whose empty result means
 * "try the next source": the password database or a fixed default. Results are not cached, so each
 * call reads the environment afresh. The two functions that make private folders differ on an
 * existing one: createPrivateDirectory accepts it as it is, while ensurePrivateFolder refuses it
 * if its owner or mode is wrong.
 */
#include "platform/Paths.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace vellowstrand {

namespace {

std::filesystem::path absoluteEnvironmentPath(const char* name) {
    const char* value = std::getenv(name);
    // An empty value fails here too, because its first character is the terminating null.
    if (value == nullptr || value[0] != '/') {
        return {};
    }
    return std::filesystem::path(value);
}

// A field of the user's password-database entry when it is an absolute path, else empty.
std::filesystem::path absolutePasswordDatabasePath(char* passwd::*field) {
    // sysconf gives -1 when the system names no limit, hence the fixed size. The entry's strings
    // point into this buffer, so the chosen field is copied into a path before the buffer goes
    // away.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* result = nullptr;
    // getpwuid_r returns 0 with a null result when the user has no entry, so both have to be
    // tested.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr &&
        result->*field != nullptr && (result->*field)[0] == '/') {
        return std::filesystem::path(result->*field);
    }
    return {};
}

}  // namespace

std::filesystem::path homeDirectory() {
    if (auto home = absoluteEnvironmentPath("HOME"); !home.empty()) {
        return home;
    }
    if (auto home = absolutePasswordDatabasePath(&passwd::pw_dir); !home.empty()) {
        return home;
    }
    return std::filesystem::path("/");
}

std::filesystem::path environmentPathOr(const char* name, const std::filesystem::path& fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? std::filesystem::path(value) : fallback;
}

std::filesystem::path loginShellPath() {
    if (auto shell = absoluteEnvironmentPath("SHELL"); !shell.empty()) {
        return shell;
    }
    if (auto shell = absolutePasswordDatabasePath(&passwd::pw_shell); !shell.empty()) {
        return shell;
    }
    return std::filesystem::path("/bin/sh");
}

std::filesystem::path applicationSupportDirectory() {
    auto directory = absoluteEnvironmentPath("XDG_DATA_HOME");
    if (directory.empty()) {
        directory = homeDirectory() / ".local" / "share";
    }
    // Throws std::filesystem::filesystem_error when the folder cannot be made, so asking for this
    // path can fail.
    std::filesystem::create_directories(directory);
    return directory;
}

std::filesystem::path configurationDirectory() {
    auto directory = absoluteEnvironmentPath("XDG_CONFIG_HOME");
    if (directory.empty()) {
        directory = homeDirectory() / ".config";
    }
    return directory;
}

std::filesystem::path temporaryDirectory() {
    auto directory = absoluteEnvironmentPath("TMPDIR");
    if (directory.empty()) {
        directory = "/tmp";
    }
    return directory;
}

void createPrivateDirectory(const std::filesystem::path& directory) {
    // False for "/" and for a bare name, which have no parent to create. Parents made here get the
    // ordinary umask-based mode: for "/a/b/c" only c is made private.
    if (directory.has_relative_path() && directory.has_parent_path()) {
        std::filesystem::create_directories(directory.parent_path());
    }
    if (mkdir(directory.c_str(), S_IRWXU) != 0) {
        // Saved at once, because the is_directory call below may overwrite errno.
        const int error = errno;
        // An existing folder keeps the mode its owner gave it: a folder made read-only stays so.
        if (error == EEXIST && std::filesystem::is_directory(directory)) {
            return;
        }
        throw std::filesystem::filesystem_error("Unable to create folder", directory,
                                                std::error_code(error, std::generic_category()));
    }
    // Exactly owner-only whatever the umask took away: the folder holds whole conversations.
    if (chmod(directory.c_str(), S_IRWXU) != 0) {
        throw std::filesystem::filesystem_error("Unable to protect folder", directory,
                                                std::error_code(errno, std::generic_category()));
    }
}

std::filesystem::path runtimeFolder(const char* runtimeDirectory, uid_t uid) {
    // Relative values are to be ignored, as the base-directory rules say.
    if (runtimeDirectory != nullptr && runtimeDirectory[0] == '/') {
        return runtimeDirectory;
    }
    // User 1000 gets "/tmp/vellowstrand-1000", so users sharing /tmp do not share a folder. This
    // only names the folder; nothing is created.
    return std::filesystem::path("/tmp") / ("vellowstrand-" + std::to_string(uid));
}

std::filesystem::path runtimeFolder() { return runtimeFolder(std::getenv("XDG_RUNTIME_DIR"), ::geteuid()); }

void ensurePrivateFolder(const std::filesystem::path& folder) {
    // Creating first and accepting EEXIST leaves no gap between a test and the creation. Missing
    // parents are not made; that case throws.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throw std::system_error(errno, std::generic_category(), "cannot create " + folder.string());
    }
    struct stat status {};
    // lstat does not follow links, so a symbolic link fails the folder test below even when it
    // points to a folder.
    if (::lstat(folder.c_str(), &status) != 0) {
        throw std::system_error(errno, std::generic_category(), "cannot inspect " + folder.string());
    }
    if (!S_ISDIR(status.st_mode)) {
        throw std::runtime_error(folder.string() + " is not a folder");
    }
    if (status.st_uid != ::geteuid()) {
        throw std::runtime_error(folder.string() + " belongs to another user");
    }
    // 077 covers the group and other bits: 0700 leaves 0 and passes, 0750 leaves 050 and is
    // refused.
    if ((status.st_mode & 077) != 0) {
        throw std::runtime_error(folder.string() + " is open to other users");
    }
}

}  // namespace vellowstrand
