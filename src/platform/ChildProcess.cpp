#include "platform/ChildProcess.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <variant>

#include "platform/FileDescriptor.hpp"

extern char** environ;

namespace vellowstrand {

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void throwSystemError(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

void check(int result, const char* what) {
    if (result != 0) {
        throwSystemError(result, what);
    }
}

class SpawnFileActions {
public:
    SpawnFileActions() { check(posix_spawn_file_actions_init(&actions_), "posix_spawn_file_actions_init"); }
    ~SpawnFileActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;

    void open(int target, const char* path, int flags) {
        check(posix_spawn_file_actions_addopen(&actions_, target, path, flags, 0), "posix_spawn_file_actions_addopen");
    }
    void duplicate(int source, int target) {
        check(posix_spawn_file_actions_adddup2(&actions_, source, target), "posix_spawn_file_actions_adddup2");
    }
    void closeFrom(int first) {
        check(posix_spawn_file_actions_addclosefrom_np(&actions_, first), "posix_spawn_file_actions_addclosefrom_np");
    }
    void changeDirectory(const char* path) {
        check(posix_spawn_file_actions_addchdir_np(&actions_, path), "posix_spawn_file_actions_addchdir_np");
    }
    const posix_spawn_file_actions_t* get() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
};

class SpawnAttributes {
public:
    explicit SpawnAttributes(bool newSession) {
        check(posix_spawnattr_init(&attributes_), "posix_spawnattr_init");
        // The child starts with no blocked signals and default handlers, whatever this thread has.
        sigset_t none;
        sigemptyset(&none);
        sigset_t all;
        sigfillset(&all);
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        // A new session also makes the child the leader of a new process group.
        flags |= newSession ? POSIX_SPAWN_SETSID : POSIX_SPAWN_SETPGROUP;
        check(posix_spawnattr_setsigmask(&attributes_, &none), "posix_spawnattr_setsigmask");
        check(posix_spawnattr_setsigdefault(&attributes_, &all), "posix_spawnattr_setsigdefault");
        check(posix_spawnattr_setpgroup(&attributes_, 0), "posix_spawnattr_setpgroup");
        check(posix_spawnattr_setflags(&attributes_, flags), "posix_spawnattr_setflags");
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    const posix_spawnattr_t* get() const { return &attributes_; }

private:
    posix_spawnattr_t attributes_{};
};

// The read end of the standard-output pipe, never blocking the supervision loop.
class OutputPipe {
public:
    int openForChild() {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) {
            throwSystemError(errno, "pipe2");
        }
        readEnd_ = FileDescriptor(ends[0]);
        writeEnd_ = FileDescriptor(ends[1]);
        fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK);
        return ends[1];
    }

    void closeWriteEnd() { writeEnd_.reset(); }
    bool isOpen() const { return readEnd_.isOpen(); }
    // -1 once the pipe is closed, or when there is none.
    int readDescriptor() const { return readEnd_.get(); }

    // Reads what the pipe holds now, and no more: a writer that never stops cannot keep
    // the caller here, and after the child's exit a descendant's later output is not waited for.
    void drainAvailable(std::string& output) {
        if (!isOpen()) {
            return;
        }
        int buffered = 0;
        if (ioctl(readEnd_.get(), FIONREAD, &buffered) != 0 || buffered <= 0) {
            buffered = 1;  // one read tells an end of file from an empty pipe
        }
        char chunk[65536];
        auto remaining = static_cast<size_t>(buffered);
        while (remaining > 0) {
            const ssize_t count = ::read(readEnd_.get(), chunk, std::min(remaining, sizeof chunk));
            if (count > 0) {
                output.append(chunk, static_cast<size_t>(count));
                remaining -= std::min(remaining, static_cast<size_t>(count));
            } else if (count == 0) {
                readEnd_.reset();
                return;
            } else if (errno != EINTR) {
                return;
            }
        }
    }

private:
    FileDescriptor readEnd_;
    FileDescriptor writeEnd_;
};

void addOutputAction(SpawnFileActions& actions, const ChildOutput& output, int target, int pipeWriteEnd) {
    switch (output.kind) {
        case ChildOutput::Kind::nullDevice:
            actions.open(target, "/dev/null", O_WRONLY);
            break;
        case ChildOutput::Kind::pipe:
            actions.duplicate(pipeWriteEnd, target);
            break;
        case ChildOutput::Kind::descriptor:
            actions.duplicate(output.descriptor, target);
            break;
        case ChildOutput::Kind::standardOutput:
            actions.duplicate(STDOUT_FILENO, target);
            break;
    }
}

std::vector<std::string> childEnvironment(const ChildProcessOptions& options) {
    const auto isOverridden = [&](std::string_view entry) {
        for (const auto& [name, value] : options.environment) {
            if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=') {
                return true;
            }
        }
        return false;
    };
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (!isOverridden(*entry)) {
            entries.emplace_back(*entry);
        }
    }
    for (const auto& [name, value] : options.environment) {
        if (value) {
            entries.push_back(name + "=" + *value);
        }
    }
    return entries;
}

std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (auto& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Through syscall: the header of glibc 2.36 declares pidfd_open without C linkage.
int openProcessDescriptor(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

// Supervises one started child; whatever happens, the child is reaped before this goes away.
class RunningChild {
public:
    // The pid is ours until reaped, so the pidfd opened afterwards cannot name another process.
    // Without one (a kernel before 5.3, or no descriptor left) the child's exit is seen only at
    // the next poll interval, which is slower but otherwise the same.
    explicit RunningChild(pid_t pid) : pid_(pid), exitNotice_(openProcessDescriptor(pid)) {}
    ~RunningChild() {
        if (!reaped_) {
            stopGroup(std::chrono::milliseconds(0));
            reap();
        }
    }
    RunningChild(const RunningChild&) = delete;
    RunningChild& operator=(const RunningChild&) = delete;

    // Looks without reaping, so the process-group id stays ours to signal.
    bool hasExited() const {
        siginfo_t info{};
        while (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
            if (errno != EINTR) {
                return true;
            }
        }
        return info.si_pid != 0;
    }

    // Terminate the whole group, then kill what is left of it after the grace: a descendant
    // that outlived its parent would otherwise keep running.
    void stopGroup(Clock::duration grace) const {
        ::kill(-pid_, SIGTERM);
        std::this_thread::sleep_for(grace);
        ::kill(-pid_, SIGKILL);
    }

    // Readable once the child has exited; -1 when unavailable.
    int exitDescriptor() const { return exitNotice_.get(); }

    // Leaves the child running on its own; a thread of its own reaps it when it ends, so it
    // never lingers as a zombie.
    void release() {
        std::thread([pid = pid_] {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
        reaped_ = true;
    }

    // The wait status, or the errno of a wait that found no status to read: the child was reaped
    // by someone else, and how it ended is unknown.
    std::variant<int, std::error_code> reap() {
        int status = 0;
        pid_t result = 0;
        while ((result = waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
        }
        reaped_ = true;
        if (result < 0) {
            return std::error_code(errno, std::generic_category());
        }
        return status;
    }

private:
    pid_t pid_;
    FileDescriptor exitNotice_;
    bool reaped_ = false;
};

// An ignored SIGCHLD, or one flagged SA_NOCLDWAIT, makes the kernel reap every child by itself,
// and a wait then finds no status to read; a launcher can pass either on through exec. Restored
// before each start, so no child of ours is ever reaped out of our hands.
void keepChildrenWaitable() {
    struct sigaction current {};
    if (::sigaction(SIGCHLD, nullptr, &current) != 0) {
        return;
    }
    const bool ignored = (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN;
    if (!ignored && (current.sa_flags & SA_NOCLDWAIT) == 0) {
        return;
    }
    if (ignored) {
        current.sa_handler = SIG_DFL;
    }
    current.sa_flags &= ~SA_NOCLDWAIT;
    ::sigaction(SIGCHLD, &current, nullptr);
}

// Returns when either descriptor is readable, or after `interval`; poll skips a descriptor of -1,
// so with neither this is a plain sleep.
void waitForEither(int first, int second, Clock::duration interval) {
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(interval).count();
    pollfd entries[] = {{first, POLLIN, 0}, {second, POLLIN, 0}};
    ::poll(entries, 2, static_cast<int>(std::max<long long>(milliseconds, 1)));
}

std::uint64_t capturedBytes(const ChildProcessOptions& options, const std::string& pipedOutput) {
    switch (options.standardOutput.kind) {
        case ChildOutput::Kind::pipe:
            return pipedOutput.size();
        case ChildOutput::Kind::descriptor: {
            struct stat attributes {};
            // A size that cannot be read skips the test for this round.
            return fstat(options.standardOutput.descriptor, &attributes) == 0 ? static_cast<std::uint64_t>(attributes.st_size)
                                                                              : 0;
        }
        default:
            return 0;
    }
}

void validate(const ChildProcessOptions& options) {
    if (options.standardOutput.kind == ChildOutput::Kind::standardOutput) {
        throw std::invalid_argument("standard output cannot be redirected to itself");
    }
    if (options.standardError.kind == ChildOutput::Kind::pipe) {
        throw std::invalid_argument("only standard output can be piped");
    }
}

}  // namespace

namespace {

// Starts the child as the options say; its standard output goes into `pipe` when piped.
pid_t spawn(const ChildProcessOptions& options, OutputPipe& pipe) {
    validate(options);
    keepChildrenWaitable();
    const int pipeWriteEnd = options.standardOutput.kind == ChildOutput::Kind::pipe ? pipe.openForChild() : -1;

    SpawnFileActions actions;
    actions.open(STDIN_FILENO, "/dev/null", O_RDONLY);
    addOutputAction(actions, options.standardOutput, STDOUT_FILENO, pipeWriteEnd);
    addOutputAction(actions, options.standardError, STDERR_FILENO, pipeWriteEnd);
    actions.closeFrom(STDERR_FILENO + 1);
    if (options.workingDirectory) {
        actions.changeDirectory(options.workingDirectory->c_str());
    }
    const SpawnAttributes attributes(options.newSession);

    std::vector<std::string> argumentTexts{options.executable.string()};
    argumentTexts.insert(argumentTexts.end(), options.arguments.begin(), options.arguments.end());
    auto environmentTexts = childEnvironment(options);
    auto argumentPointers = pointersTo(argumentTexts);
    auto environmentPointers = pointersTo(environmentTexts);

    pid_t pid = 0;
    const int spawnResult = posix_spawn(&pid, options.executable.c_str(), actions.get(), attributes.get(),
                                        argumentPointers.data(), environmentPointers.data());
    if (spawnResult != 0) {
        throwSystemError(spawnResult, "Unable to start " + options.executable.string());
    }
    pipe.closeWriteEnd();
    return pid;
}

// Reaps the child and reads its status into `result`.
ChildProcessResult finish(RunningChild& child, OutputPipe& pipe, ChildProcessResult result,
                          const ChildProcessOptions& options) {
    const auto waited = child.reap();
    if (const auto* error = std::get_if<std::error_code>(&waited)) {
        // Never read as status 0: a failed command would pass for a successful one.
        throw std::system_error(*error, "The exit status of " + options.executable.string() + " is unavailable");
    }
    const int status = std::get<int>(waited);
    if (result.ending == ChildProcessResult::Ending::exited) {
        pipe.drainAvailable(result.output);
    }
    if (WIFSIGNALED(status)) {
        result.status = WTERMSIG(status);
        if (result.ending == ChildProcessResult::Ending::exited) {
            result.ending = ChildProcessResult::Ending::signalled;
        }
    } else {
        result.status = WEXITSTATUS(status);
    }
    return result;
}

}  // namespace

ChildProcessResult ChildProcess::run(const ChildProcessOptions& options) {
    OutputPipe pipe;
    RunningChild child(spawn(options, pipe));
    ChildProcessResult result;
    const auto deadline = options.timeout ? std::optional(Clock::now() + *options.timeout) : std::nullopt;
    for (;;) {
        pipe.drainAvailable(result.output);
        if (child.hasExited()) {
            break;
        }
        if (options.stop.stop_requested()) {
            child.stopGroup(options.killGrace);
            result.ending = ChildProcessResult::Ending::stopped;
            break;
        }
        if (deadline && Clock::now() >= *deadline) {
            child.stopGroup(options.killGrace);
            result.ending = ChildProcessResult::Ending::timedOut;
            break;
        }
        if (options.outputLimit && capturedBytes(options, result.output) > *options.outputLimit) {
            child.stopGroup(options.killGrace);
            result.ending = ChildProcessResult::Ending::outputTooLarge;
            break;
        }
        waitForEither(child.exitDescriptor(), pipe.readDescriptor(), options.pollInterval);
    }
    return finish(child, pipe, std::move(result), options);
}

std::optional<ChildProcessResult> ChildProcess::launch(const ChildProcessOptions& options, Clock::duration watch) {
    if (options.standardOutput.kind == ChildOutput::Kind::pipe || options.timeout || options.outputLimit) {
        throw std::invalid_argument("a launched child has no pipe, time-out or output limit");
    }
    OutputPipe pipe;
    RunningChild child(spawn(options, pipe));
    const auto deadline = Clock::now() + watch;
    while (!child.hasExited()) {
        if (Clock::now() >= deadline) {
            child.release();
            return std::nullopt;
        }
        waitForEither(child.exitDescriptor(), -1, options.pollInterval);
    }
    return finish(child, pipe, ChildProcessResult{}, options);
}

}  // namespace vellowstrand
