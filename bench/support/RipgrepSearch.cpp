/*
 * Times one rg process per query over four folders under a home directory and counts the files it
 * lists. The constructor fixes the folders and a temporary output path; search() spawns rg with
 * its output sent to that file, waits for it and counts the lines. The path differs by process ID
 * only, so searches within one process must not overlap.
 */
#include "support/RipgrepSearch.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <fstream>
#include <stdexcept>

#include "corpus/CorpusGenerator.hpp"
#include "support/BenchEnvironment.hpp"

extern char** environ;

namespace vellowstrand::bench {

namespace fs = std::filesystem;

RipgrepSearch::RipgrepSearch(const fs::path& home)
    : roots_{(home / ".claude" / "projects").string(), (home / ".codex").string(), (home / ".gemini" / "tmp").string(),
             (CorpusGenerator::openCodeDataPath(home) / "exports").string()},
      output_(fs::temp_directory_path() / ("vellowstrand-rg-" + std::to_string(getpid()) + ".out")) {}

RipgrepSearch::Answer RipgrepSearch::search(const std::string& query) const {
    // --fixed-strings takes the query literally, and -- keeps a query that starts with a dash from
    // being read as an option.
    std::vector<std::string> arguments{"rg", "--hidden", "--no-ignore", "--fixed-strings", "--ignore-case",
                                       "--files-with-matches", "--", query};
    arguments.insert(arguments.end(), roots_.begin(), roots_.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of `arguments`, which must stay unchanged until rg has
    // been spawned.
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const Stopwatch stopwatch;
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "rg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start rg");
    int status = 0;
    waitpid(child, &status, 0);
    // The time covers the spawn and the wait, not the counting below.
    Answer answer{stopwatch.milliseconds(), 0};
    // rg exits 1 when nothing matched.
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) throw std::runtime_error("rg failed for: " + query);
    std::ifstream lines(output_);
    for (std::string line; std::getline(lines, line);) ++answer.files;
    fs::remove(output_);
    return answer;
}

}  // namespace vellowstrand::bench
