// Change to searchable: the application runs (watchers, debounced passes); one line is appended
// to one Claude Code session file among thousands, and the clock runs until a search finds it.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "corpus/CorpusConversation.hpp"
#include "corpus/CorpusRandom.hpp"
#include "store/SearchService.hpp"
#include "support/BenchEnvironment.hpp"
#include "support/BenchIndexer.hpp"
#include "support/LatencySummary.hpp"

using namespace vellowstrand;
using namespace vellowstrand::bench;
namespace fs = std::filesystem;

namespace {

constexpr int trials = 5;
constexpr auto pollInterval = std::chrono::milliseconds(5);
constexpr auto giveUpAfter = std::chrono::seconds(120);

// A Claude Code session file in the middle of the path order, not a subagent's.
fs::path chosenSessionFile(const fs::path& home) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(home / ".claude" / "projects"))
        if (entry.path().extension() == ".jsonl" && entry.path().parent_path().filename() != "subagents")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files.at(files.size() / 2);
}

std::string userRecord(const fs::path& file, const std::string& text) {
    const std::string sessionID = file.stem().string();
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
    return nlohmann::ordered_json{{"parentUuid", nullptr}, {"isSidechain", false}, {"userType", "external"},
                                  {"sessionId", sessionID}, {"type", "user"},
                                  {"message", {{"role", "user"}, {"content", text}}},
                                  {"uuid", CorpusRandom(static_cast<std::uint64_t>(now)).uuid()},
                                  {"timestamp", isoTime(now)}}.dump() + "\n";
}

// A word found nowhere else: letters only, so the tokenizer keeps it whole.
std::string markerWord(int trial) {
    CorpusRandom random(static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::string word = "vsmarker";
    for (int index = 0; index < 8; ++index) word += static_cast<char>('a' + random.below(26));
    return word + static_cast<char>('a' + trial);
}

}  // namespace

int main(int argc, char** argv) {
    const BenchArguments arguments = benchArguments(argc, argv, "time from a line appended to a session until search finds it");
    const fs::path file = chosenSessionFile(arguments.home);
    const auto originalSize = fs::file_size(file);
    BenchIndexer indexer(arguments.database);
    indexer.runPass();  // brings the database up to date

    std::atomic<int> finishedPasses{0};
    auto coordinator = indexer.startCoordinator([&] { ++finishedPasses; });
    while (finishedPasses == 0) std::this_thread::sleep_for(pollInterval);  // the start's own pass

    SearchService search(arguments.database);
    std::vector<double> latencies;
    for (int trial = 0; trial < trials; ++trial) {
        const std::string word = markerWord(trial);
        const int passesBefore = finishedPasses;
        const Stopwatch stopwatch;
        std::ofstream(file, std::ios::app) << userRecord(file, "Please check " + word + " before the release.");
        bool found = false;
        while (!found && stopwatch.milliseconds() < std::chrono::duration<double, std::milli>(giveUpAfter).count()) {
            std::this_thread::sleep_for(pollInterval);
            found = !search.search(word, std::nullopt, SessionLifecycleFilter::active).get().empty();
        }
        if (!found) {
            std::fprintf(stderr, "change to searchable: \"%s\" never became searchable\n", word.c_str());
            return 1;
        }
        latencies.push_back(stopwatch.milliseconds());
        // Let the pass that stored it end, so the next trial starts from a quiet coordinator.
        while (finishedPasses == passesBefore) std::this_thread::sleep_for(pollInterval);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    coordinator.reset();
    fs::resize_file(file, originalSize);  // the next pass reads the file anew

    std::printf("change to searchable: a line appended to %s (one of %zu session files)\n",
                file.filename().c_str(), sessionFileCount(arguments.home));
    std::printf("  %s (includes the 750 ms debounce)\n  trials:", LatencySummary::of(latencies).text().c_str());
    for (double latency : latencies) std::printf(" %.0f ms", latency);
    std::printf("\n");
    return 0;
}
