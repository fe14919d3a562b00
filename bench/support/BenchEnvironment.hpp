#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

namespace vellowstrand::bench {

// What every benchmark is given: a generated home folder and the database to work on.
struct BenchArguments {
    std::filesystem::path home;
    std::filesystem::path database;
};

// Reads "HOME_FOLDER DATABASE" from the command line (exits with the usage on anything else) and
// points the agents' locations at the home folder: HOME, CLAUDE_CONFIG_DIR, CODEX_HOME and the
// stand-in OpenCode tool through VELLOWSTRAND_OPENCODE_PATH.
BenchArguments benchArguments(int argc, char** argv, const char* what);

// Bytes of the agents' own session data under the home folder (what an import reads).
std::uint64_t sourceBytes(const std::filesystem::path& home);

// Session files of the file-based agents (Claude Code, Codex, Gemini CLI) under the home folder.
std::size_t sessionFileCount(const std::filesystem::path& home);

// Peak resident memory of this process so far (getrusage ru_maxrss).
double peakResidentMegabytes();

// Bytes this process has caused to be written to storage so far, all threads together
// (`write_bytes` of /proc/self/io); 0 where the kernel does not count them.
std::uint64_t writtenBytes();

class Stopwatch {
public:
    Stopwatch() : start_(std::chrono::steady_clock::now()) {}
    double milliseconds() const {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
    }
    void restart() { start_ = std::chrono::steady_clock::now(); }

private:
    std::chrono::steady_clock::time_point start_;
};

}  // namespace vellowstrand::bench
