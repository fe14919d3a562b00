/*
 * Sets up a benchmark process and takes its measurements: the size and number of source files
 * under the home folder, peak memory and bytes written. The arguments must be read first, before
 * other threads start and before code looks up the agents' folders, because that step changes the
 * process environment.
 */
#include "support/BenchEnvironment.hpp"

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "corpus/CorpusGenerator.hpp"
#include "platform/ProcessMemory.hpp"

namespace vellowstrand::bench {

namespace fs = std::filesystem;

namespace {

// A missing folder counts as 0 bytes, and an error while walking ends the loop with the sum so
// far, since error codes are used in place of exceptions.
std::uint64_t folderBytes(const fs::path& folder) {
    std::uint64_t total = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file(error)) total += it->file_size(error);
    return total;
}

}  // namespace

BenchArguments benchArguments(int argc, char** argv, const char* what) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s HOME_FOLDER DATABASE\n  %s\n", argv[0], what);
        std::exit(2);
    }
    // Absolute paths stay valid if the working folder changes later.
    BenchArguments arguments{fs::absolute(argv[1]), fs::absolute(argv[2])};
    if (!fs::is_directory(arguments.home)) {
        std::fprintf(stderr, "%s: no corpus at %s\n", argv[0], argv[1]);
        std::exit(2);
    }
    // The application's allocator, whose thresholds decide how much of a large export's memory
    // stays with the process after it is written.
    fixAllocatorThresholds();
    // The last argument makes setenv replace a value inherited from the shell, so the user's own
    // folders are not used.
    const auto set = [](const char* name, const fs::path& value) { setenv(name, value.c_str(), 1); };
    set("HOME", arguments.home);
    set("CLAUDE_CONFIG_DIR", arguments.home / ".claude");
    set("CODEX_HOME", arguments.home / ".codex");
    set("XDG_DATA_HOME", arguments.home / ".local" / "share");
    set("XDG_CONFIG_HOME", arguments.home / ".config");
    set("VELLOWSTRAND_OPENCODE_PATH", CorpusGenerator::openCodeToolPath(arguments.home));
    return arguments;
}

std::uint64_t sourceBytes(const fs::path& home) {
    return folderBytes(home / ".claude" / "projects") + folderBytes(home / ".codex") +
           folderBytes(home / ".gemini" / "tmp") + folderBytes(CorpusGenerator::openCodeDataPath(home) / "exports");
}

std::size_t sessionFileCount(const fs::path& home) {
    std::size_t count = 0;
    for (const fs::path& root : {home / ".claude" / "projects", home / ".codex", home / ".gemini" / "tmp"}) {
        std::error_code error;
        for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
            const std::string extension = it->path().extension().string();
            // The session index is a .jsonl file too but holds no session, so it is left out. A
            // .json file counts only with the "session-" prefix.
            if (extension == ".jsonl" && it->path().filename() != "session_index.jsonl") ++count;
            if (extension == ".json" && it->path().filename().string().starts_with("session-")) ++count;
        }
    }
    return count;
}

double peakResidentMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in kilobytes, so 524,288 becomes 512. The peak never falls during the
    // life of the process.
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

std::uint64_t writtenBytes() {
    std::ifstream io("/proc/self/io");
    std::string name;
    std::uint64_t value = 0;
    // The file holds pairs of a name with its colon and a number; a file that cannot be opened
    // ends the loop at once and gives 0.
    while (io >> name >> value) {
        if (name == "write_bytes:") return value;
    }
    return 0;
}

}  // namespace vellowstrand::bench
