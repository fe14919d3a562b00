/*
 * Deletes a session by running the command-line tool of the agent it belongs to. The source
 * selects the tool, its arguments and whether a folder is required; then the executable is found,
 * the folder is checked and the child process is started. A failure at one step throws before the
 * next begins, so a refused id starts nothing. The child writes to a temporary file, and the end
 * of that file becomes part of the error when the command fails.
 */
#include "store/ProviderSessionDeleteClient.hpp"

#include <sys/stat.h>
#include <unicode/uchar.h>

#include <vector>

#include "platform/ChildProcess.hpp"
#include "platform/TemporaryFile.hpp"
#include "platform/Unicode.hpp"
#include "store/SessionIdentifier.hpp"

namespace vellowstrand {

namespace {

// The tail is cut twice, by bytes when read and by characters when shown. Of long ASCII output
// 4096 bytes are read and the last 2048 characters kept; with three-byte characters the bytes hold
// only about 1365, so the first limit decides.
constexpr std::size_t outputTailBytes = 4096;
constexpr std::size_t outputTailCharacters = 2048;

// Nothing for a relative path, which would depend on this process's own current folder, and
// nothing for a path that is missing or no directory. stat follows symbolic links, so a link to a
// directory passes.
std::optional<std::filesystem::path> existingDirectory(const std::filesystem::path& path) {
    struct stat attributes {};
    if (!path.is_absolute() || ::stat(path.c_str(), &attributes) != 0 || !S_ISDIR(attributes.st_mode)) {
        return std::nullopt;
    }
    return path;
}

// Control and format characters would garble the error text; tabs and line breaks stay.
std::string withoutControlCharacters(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    for (const char32_t scalar : scalars(text)) {
        const auto category = u_charType(static_cast<UChar32>(scalar));
        // The zero-width joiner is a format character too, so a joined emoji falls apart into its
        // single emoji.
        const bool control = category == U_CONTROL_CHAR || category == U_FORMAT_CHAR;
        if (!control || scalar == U'\t' || scalar == U'\n' || scalar == U'\r') {
            appendScalar(kept, scalar);
        }
    }
    return kept;
}

// The printable end of what the command wrote, for the error's description.
std::optional<std::string> readCommandOutputTail(const TemporaryFile& file) {
    const auto size = file.size();
    if (!size || *size == 0) {
        return std::nullopt;
    }
    std::string tail;
    try {
        // Of 10,000 bytes the last 4096 are read, from offset 5904; output of 300 bytes is read
        // whole from offset 0.
        const auto count = std::min<std::uint64_t>(*size, outputTailBytes);
        tail = file.read(*size - count, static_cast<std::size_t>(count));
    } catch (const std::system_error&) {
        // Output that cannot be read must not hide the command's failure, which is then reported
        // with its status alone.
        return std::nullopt;
    }
    // Ill-formed bytes, such as a character cut at the start of the tail, read as U+FFFD.
    const auto printable = withoutControlCharacters(tail);
    // Trimmed after the filter, so that output of nothing but control characters and blanks counts
    // as no output.
    const auto text = trimWhitespaceAndNewlines(printable);
    if (text.empty()) {
        return std::nullopt;
    }
    return std::string(lastGraphemes(text, outputTailCharacters));
}

// Some tools find a session only from the folder it was recorded in.
enum class WorkingDirectory { required, optional };

struct DeleteCommand {
    std::string toolName;
    std::vector<std::string> arguments;
    WorkingDirectory workingDirectory = WorkingDirectory::required;
};

// The agent's own delete command for the session; throws when the source has none or the id
// is not one that the tool may be handed.
DeleteCommand deleteCommandOf(SourceKind source, const std::string& sourceSessionID) {
    switch (source) {
        case SourceKind::codex:
            // Stricter than for the other tools: only a UUID is accepted here.
            if (!isUUIDText(sourceSessionID)) {
                throw ProviderDeleteError::invalidSessionID();
            }
            return {"codex", {"delete", sourceSessionID, "--force"}, WorkingDirectory::optional};
        case SourceKind::geminiCLI:
            if (!isSafeSessionIdentifier(sourceSessionID)) {
                throw ProviderDeleteError::invalidSessionID();
            }
            return {"gemini", {"--delete-session", sourceSessionID}, WorkingDirectory::required};
        case SourceKind::openCode:
            if (!isSafeSessionIdentifier(sourceSessionID)) {
                throw ProviderDeleteError::invalidSessionID();
            }
            return {"opencode", {"session", "delete", sourceSessionID}, WorkingDirectory::required};
        default:
            throw ProviderDeleteError::unsupported();
    }
}

void runDeleteCommand(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                      const std::optional<std::filesystem::path>& workingDirectory, const ProviderDeleteLimits& limits) {
    // Output goes to a file, not a pipe: only its size is watched while the command runs.
    const TemporaryFile output("Vellowstrand-Delete-", ".out");
    ChildProcessOptions options;
    options.executable = executable;
    options.arguments = arguments;
    options.workingDirectory = workingDirectory;
    options.standardOutput = ChildOutput::toDescriptor(output.descriptor());
    // Sharing one file keeps error messages among the normal output around them, so the tail shows
    // both.
    options.standardError = ChildOutput::sameAsStandardOutput();
    options.timeout = limits.deadline;
    options.outputLimit = limits.outputLimit;
    options.pollInterval = limits.pollInterval;
    options.killGrace = limits.killGrace;
    const auto result = ChildProcess::run(options);
    // How the run ended comes before its status: a command stopped for time or size is reported as
    // that, not as a failed exit.
    switch (result.ending) {
        case ChildProcessResult::Ending::timedOut:
            throw ProviderDeleteError::timedOut();
        case ChildProcessResult::Ending::outputTooLarge:
            throw ProviderDeleteError::outputTooLarge();
        default:
            if (!result.succeeded()) {
                // Read here, while the file is still in scope; the error carries the text, not the
                // file.
                throw ProviderDeleteError::commandFailed(result.status, readCommandOutputTail(output));
            }
    }
}

}  // namespace

ProviderSessionDeleteClient::ProviderSessionDeleteClient(ExecutableTable executablePaths, ProviderDeleteLimits limits)
    : executablePaths_(std::move(executablePaths)), limits_(limits) {}

void ProviderSessionDeleteClient::deleteSession(SourceKind source, const std::string& sourceSessionID,
                                                const std::optional<std::filesystem::path>& workingDirectory) const {
    // Comes first because it checks the id, before a lookup that may have to ask the login shell.
    const auto deleteCommand = deleteCommandOf(source, sourceSessionID);
    const auto executable = resolveExecutable(source, deleteCommand.toolName);
    // A folder that no longer exists is treated like none given: codex still runs, while gemini
    // and opencode stop at the check below.
    const auto directory = workingDirectory ? existingDirectory(*workingDirectory) : std::nullopt;
    if (!directory && deleteCommand.workingDirectory == WorkingDirectory::required) {
        throw ProviderDeleteError::missingWorkingDirectory();
    }
    runDeleteCommand(executable, deleteCommand.arguments, directory, limits_);
}

std::filesystem::path ProviderSessionDeleteClient::resolveExecutable(SourceKind source,
                                                                     const std::string& toolName) const {
    // The entry is returned without a look at the disk, so a wrong path shows only when the
    // process is started.
    if (const auto entry = executablePaths_.find(source); entry != executablePaths_.end()) {
        return entry->second;
    }
    if (auto path = LoginShell::locateTool(toolName, limits_.shellLookupTimeout)) {
        return *path;
    }
    throw ProviderDeleteError::notInstalled(toolName);
}


}  // namespace vellowstrand
