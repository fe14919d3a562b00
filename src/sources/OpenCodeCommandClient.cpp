/*
 * Turns each request into one run of the tool and hands the captured output to a decoder, or back
 * as raw bytes for an export. All requests go through run(), which starts the child with both
 * streams sent to files, turns an unsuccessful ending into an exception, and only then reads the
 * output. The output limit is given to the child run and checked again on the file's size and on
 * the bytes read. The client changes nothing in itself during a run.
 */
#include "sources/OpenCodeCommandClient.hpp"

#include "platform/ChildProcess.hpp"
#include "platform/LoginShell.hpp"
#include "platform/TemporaryFile.hpp"
#include "sources/OpenCodeCommandError.hpp"
#include "store/SessionIdentifier.hpp"

namespace vellowstrand {

namespace {

std::filesystem::path locateExecutable() {
    if (auto path = LoginShell::locateTool("opencode")) {
        return *path;
    }
    throw OpenCodeCommandError::notInstalled();
}

void throwUnlessSucceeded(const ChildProcessResult& result) {
    switch (result.ending) {
        case ChildProcessResult::Ending::timedOut:
            throw OpenCodeCommandError::timedOut();
        case ChildProcessResult::Ending::outputTooLarge:
            throw OpenCodeCommandError::outputTooLarge();
        case ChildProcessResult::Ending::stopped:
            throw OpenCodeCommandError::stopped();
        // An ending by signal or exit is judged by the result's own success test; the cases above
        // throw whatever the status says.
        case ChildProcessResult::Ending::signalled:
        case ChildProcessResult::Ending::exited:
            // A child ended by a signal reports the signal's number as its status.
            if (!result.succeeded()) {
                throw OpenCodeCommandError::commandFailed(result.status);
            }
            return;
    }
}

}  // namespace

OpenCodeCommandClient::OpenCodeCommandClient(OpenCodeCommandLimits limits)
    : executable_(locateExecutable()), limits_(limits) {}

OpenCodeCommandClient::OpenCodeCommandClient(std::filesystem::path executable, OpenCodeCommandLimits limits)
    : executable_(std::move(executable)), limits_(limits) {}

std::vector<OpenCodeProjectDescriptor> OpenCodeCommandClient::listProjects(std::stop_token stop) const {
    const auto output =
        run({"debug", "scrap"}, limits_.listingOutputBytes, std::nullopt, limits_.listingTimeout, std::move(stop));
    return OpenCodeProjectDescriptor::decodeListing(output);
}

std::vector<OpenCodeSessionDescriptor> OpenCodeCommandClient::listSessions(
    const std::optional<std::filesystem::path>& directory, std::stop_token stop) const {
    const auto output = run({"session", "list", "--format", "json"}, limits_.listingOutputBytes, directory,
                            limits_.listingTimeout, std::move(stop));
    // Without a directory the decoder gets none either, so it has no default to give a session
    // that names no directory.
    return OpenCodeSessionDescriptor::decodeListing(output,
                                                    directory ? std::optional(directory->string()) : std::nullopt);
}

std::string OpenCodeCommandClient::exportSession(std::string_view sessionID,
                                                 const std::optional<std::string>& directory,
                                                 std::stop_token stop, const BeforeReading& beforeReading) const {
    // The id becomes an argument of the command below, so it is checked before any file or process
    // is made.
    if (!isSafeSessionIdentifier(sessionID)) {
        throw OpenCodeCommandError::invalidSessionID();
    }
    std::optional<std::filesystem::path> workingDirectory;
    // A directory that is not absolute is dropped, not refused: the export then runs without a
    // chosen working directory.
    if (directory && directory->starts_with('/')) {
        workingDirectory = *directory;
    }
    return run({"export", std::string(sessionID)}, limits_.exportOutputBytes, workingDirectory, limits_.exportTimeout,
               std::move(stop), beforeReading);
}

std::string OpenCodeCommandClient::run(const std::vector<std::string>& arguments, std::uint64_t outputLimit,
                                       const std::optional<std::filesystem::path>& workingDirectory,
                                       std::chrono::steady_clock::duration timeout, std::stop_token stop,
                                       const BeforeReading& beforeReading) const {
    // Both files are removed when they go out of scope, whatever happens below.
    const TemporaryFile output(temporaryFilePrefix, ".out");
    // Standard error has its own file so that its text cannot mix with the output that callers
    // parse.
    const TemporaryFile errors(temporaryFilePrefix, ".err");

    ChildProcessOptions options;
    options.executable = executable_;
    options.arguments = arguments;
    options.workingDirectory = workingDirectory;
    options.standardOutput = ChildOutput::toDescriptor(output.descriptor());
    options.standardError = ChildOutput::toDescriptor(errors.descriptor());
    options.timeout = timeout;
    options.outputLimit = outputLimit;
    options.stop = std::move(stop);
    // Throws before anything is read, so partial output of a failed command never reaches a
    // caller.
    throwUnlessSucceeded(ChildProcess::run(options));

    // An unreadable size counts as 0, which the reading below makes up for.
    const std::uint64_t size = output.size().value_or(0);
    if (size > outputLimit) {
        throw OpenCodeCommandError::outputTooLarge();
    }
    // Runs after the size check, so the callback never hears of a size above the limit. It may
    // block or throw; the output is not in memory yet.
    if (beforeReading) {
        beforeReading(size);
    }
    // One byte beyond the limit is enough to know the output is too large. The buffer is sized
    // by the file, and only a file that grew since (or whose size was unreadable) is read on.
    const std::uint64_t firstRead = size + 1;
    // With a limit of 100 and a size of 40, this asks for 41 bytes; getting 40 shows the file is
    // complete. With an unreadable size it asks for 1 byte, and if that comes, the next read asks
    // for 100 more from offset 1. A total of 101 is then refused.
    std::string bytes = output.read(0, static_cast<std::size_t>(firstRead));
    if (bytes.size() == firstRead && bytes.size() <= outputLimit) {
        bytes += output.read(bytes.size(), static_cast<std::size_t>(outputLimit + 1 - bytes.size()));
    }
    if (bytes.size() > outputLimit) {
        throw OpenCodeCommandError::outputTooLarge();
    }
    return bytes;
}

}  // namespace vellowstrand
