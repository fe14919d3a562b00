#include "ui/ResumeHandOver.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "platform/FileDescriptor.hpp"
#include "platform/Paths.hpp"
#include "platform/Utf8.hpp"
#include "platform/Uuid.hpp"

namespace vellowstrand {

namespace {

constexpr auto pickupPollInterval = std::chrono::milliseconds(50);
constexpr std::string_view runnerName = "vellowstrand-resume-runner";
constexpr std::string_view filePrefix = "vellowstrand-resume-";

// Run by /bin/sh, first as "runner FILE" from the terminal, then as "runner --in-login-shell
// FILE.taken" from the login shell. Each line of the file is one word written as octal escapes,
// which printf turns back into its bytes: nothing of a word is ever read as code. The first step
// takes the file by a rename (the application waits for that, and a file given up by the
// application cannot be taken any more) and has the login shell run the second step with a
// command of plain characters. The second step reads the words, removes the file and runs the
// agent in its folder as a job of its own: "set -m" sends keyboard signals to the agent alone, a
// job stopped by Ctrl+Z is continued, since no shell would be left to bring it back, and the trap
// (caught, not ignored, so that the agent still gets the signals) keeps this shell alive. Then
// the window goes on in the interactive shell, whatever the agent did.
constexpr std::string_view runner = R"(# Vellowstrand's resume runner: reads a one-shot file of words, never code.
word() {
  word=
  IFS= read -r line <&3 || return 1
  case $line in *[!\\0-7]*) return 0 ;; esac
  word=$(printf "$line.")
  word=${word%.}
}
if [ "$1" != --in-login-shell ]; then
  taken=$1.taken
  if ! /bin/mv -- "$1" "$taken" 2>/dev/null; then
    printf '%s\n' 'Vellowstrand gave up this resume before the terminal started it. Resume the session again.' >&2
    IFS= read -r line
    exit 1
  fi
  exec 3<"$taken"
  word; notice=$word
  word; shell=$word
  word; option=$word
  exec 3<&-
  [ -z "$notice" ] || printf '%s\n' "$notice" >&2
  [ -z "$shell" ] || exec "$shell" "$option" "exec /bin/sh $0 --in-login-shell $taken"
  exec /bin/sh "$0" --in-login-shell "$taken"
fi
exec 3<"$2"
/bin/rm -f -- "$2"
word; word; word
word; path=$word
word; directory=$word
word; shown=$word
word; shell=$word
word; option=$word
set --
while word; do set -- "$@" "$word"; done
exec 3<&-
[ -z "$path" ] || { PATH=$path; export PATH; }
unset CDPATH line word
trap : INT QUIT
set -m 2>/dev/null
if cd -- "$directory" 2>/dev/null; then
  "$@"
  while jobs %% >/dev/null 2>&1; do fg %% >/dev/null; done
else
  printf 'The session'\''s folder is gone: %s\n' "$shown" >&2
fi
[ -z "$option" ] || exec "$shell" "$option"
exec "$shell"
)";

// Every byte as an octal escape, so a word's line holds "\", digits and nothing else.
std::string encoded(std::string_view word) {
    std::string line;
    for (const char c : word) {
        const auto byte = static_cast<unsigned char>(c);
        line += '\\';
        line += static_cast<char>('0' + (byte >> 6));
        line += static_cast<char>('0' + ((byte >> 3) & 7));
        line += static_cast<char>('0' + (byte & 7));
    }
    return line + "\n";
}

// Terminals may rewrite or split their arguments; a path of these characters survives all of them.
bool isPlain(const std::string& path) {
    for (const char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '/' || c == '.' || c == '_' || c == '-';
        if (!plain) {
            return false;
        }
    }
    return !path.empty();
}

std::filesystem::path handOverFolder(std::optional<std::filesystem::path> folder) {
    std::filesystem::path chosen = folder ? std::move(*folder) : runtimeFolder();
    if (!isPlain(chosen.string())) {
        chosen = runtimeFolder(nullptr, ::geteuid());
    }
    ensurePrivateFolder(chosen);
    return chosen;
}

[[noreturn]] void throwSystemError(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Created new, owner-only; a file or link already there is an error, never reused.
void writeNewFile(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!file.isOpen()) {
        throwSystemError("cannot create " + path.string());
    }
    while (!bytes.empty()) {
        const ssize_t written = ::write(file.get(), bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            const int error = errno;
            ::unlink(path.c_str());
            throw std::system_error(error, std::generic_category(), "cannot write " + path.string());
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Written anew under a name of its own and renamed into place, so a runner is never half written.
std::filesystem::path writeRunner(const std::filesystem::path& folder) {
    const auto path = folder / runnerName;
    const auto fresh = folder / (std::string(runnerName) + "-" + makeUUID());
    writeNewFile(fresh, runner, 0600);
    if (::rename(fresh.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(fresh.c_str());
        throw std::system_error(error, std::generic_category(), "cannot place " + path.string());
    }
    return path;
}

std::string wordsFile(const ResumeWords& words) {
    std::string text;
    for (const std::string& word :
         {words.notice, words.loginShell ? words.loginShell->string() : std::string(), words.loginShellOption,
          words.searchPath, words.folder, visibleText(words.folder), words.interactiveShell.string(),
          words.interactiveOption.value_or(std::string())}) {
        text += encoded(word);
    }
    for (const auto& word : words.command) {
        text += encoded(word);
    }
    return text;
}

}  // namespace

ResumeHandOver::ResumeHandOver(const ResumeWords& words, std::optional<std::filesystem::path> folder) {
    const auto chosen = handOverFolder(std::move(folder));
    const auto runnerPath = writeRunner(chosen);
    file_ = chosen / (std::string(filePrefix) + makeUUID());
    writeNewFile(file_, wordsFile(words), 0600);
    command_ = {"/bin/sh", runnerPath.string(), file_.string()};
}

ResumeHandOver::~ResumeHandOver() {
    if (!settled_) {
        withdraw();
    }
}

bool ResumeHandOver::awaitPickup(std::chrono::steady_clock::duration timeout, std::stop_token stop) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::error_code error;
    while (std::filesystem::exists(file_, error) && std::chrono::steady_clock::now() < deadline &&
           !stop.stop_requested()) {
        std::this_thread::sleep_for(pickupPollInterval);
    }
    settled_ = true;
    // A runner that takes it at this very moment wins: the rename and the removal cannot both succeed.
    return !withdraw();
}

bool ResumeHandOver::withdraw() { return ::unlink(file_.c_str()) == 0; }

const std::string& ResumeHandOver::runnerScript() {
    static const std::string text(runner);
    return text;
}

}  // namespace vellowstrand
