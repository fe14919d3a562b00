#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace vellowstrand {

// Where one of the child's output streams goes.
struct ChildOutput {
    enum class Kind { nullDevice, pipe, descriptor, standardOutput };

    Kind kind = Kind::nullDevice;
    int descriptor = -1;

    static ChildOutput nullDevice() { return {}; }
    // Collected into ChildProcessResult::output; only standard output can be piped.
    static ChildOutput pipe() { return {Kind::pipe, -1}; }
    // An open descriptor of the caller's (a temporary file); it stays open.
    static ChildOutput toDescriptor(int descriptor) { return {Kind::descriptor, descriptor}; }
    // Standard error only: wherever standard output goes.
    static ChildOutput sameAsStandardOutput() { return {Kind::standardOutput, -1}; }
};

struct ChildProcessOptions {
    // An absolute path: nothing is looked up in PATH and no shell ever sees the arguments.
    std::filesystem::path executable;
    std::vector<std::string> arguments;
    // The application's own directory when absent.
    std::optional<std::filesystem::path> workingDirectory;
    // Changes to the inherited environment: a value sets the variable, none removes it.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
    // A new session (and so no controlling terminal) instead of only a new process group.
    bool newSession = false;

    ChildOutput standardOutput = ChildOutput::nullDevice();
    ChildOutput standardError = ChildOutput::nullDevice();

    // Without a time-out the child is waited for as long as it runs.
    std::optional<std::chrono::steady_clock::duration> timeout;
    // Bytes of standard output: those read from the pipe, or the size of the descriptor's file.
    std::optional<std::uint64_t> outputLimit;
    // How often the time-out and the output limit are checked; the child's exit ends a wait at once.
    std::chrono::steady_clock::duration pollInterval = std::chrono::milliseconds(50);
    // Between the terminate request to the child's process group and the kill.
    std::chrono::steady_clock::duration killGrace = std::chrono::milliseconds(100);
    // Once a stop is requested the child is stopped like one that outlived its time-out.
    std::stop_token stop;
};

struct ChildProcessResult {
    enum class Ending { exited, signalled, timedOut, outputTooLarge, stopped };

    Ending ending = Ending::exited;
    // The exit status, or the number of the signal that ended the child.
    int status = 0;
    // Everything read from a piped standard output.
    std::string output;

    // Only an exit with status 0 is success; a child ended by a signal never is.
    bool succeeded() const { return ending == Ending::exited && status == 0; }
};

// Starts programs with posix_spawn: standard input from /dev/null, nothing but descriptors 0-2
// inherited, in a process group of their own so that a stop reaches everything they started.
class ChildProcess {
public:
    // Runs the child to its end, or stops it (terminate, then kill after the grace) when it
    // outlives its time-out or output limit, or when a stop is requested. Throws
    // std::system_error when it cannot start, or when its exit status cannot be read. An ignored
    // SIGCHLD is restored to its default first.
    static ChildProcessResult run(const ChildProcessOptions& options);

    // Starts a child meant to outlive the call, such as a terminal window, and watches it for
    // `watch`: a child that ends within it gives its result; one still running then gives none and
    // is left to run (and is reaped when it ends). Its standard output cannot be piped, and the
    // options' time-out and output limit must be unset. Throws std::system_error when it cannot start.
    static std::optional<ChildProcessResult> launch(const ChildProcessOptions& options,
                                                    std::chrono::steady_clock::duration watch);
};

}  // namespace vellowstrand
