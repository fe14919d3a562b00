// The 30 benchmark queries answered by the archive's search and by rg over the raw files, side
// by side.
#include <cstdio>
#include <string>
#include <vector>

#include "store/SearchService.hpp"
#include "support/BenchEnvironment.hpp"
#include "support/BenchQueries.hpp"
#include "support/LatencySummary.hpp"
#include "support/RipgrepSearch.hpp"

using namespace vellowstrand;
using namespace vellowstrand::bench;

namespace {

// Puts each query to the archive and to rg in turn, takes the median of each side's runs and
// prints them in one row. Both sides run once unmeasured before their rounds. The archive's time
// is taken here around the call, while rg's comes with its answer. The closing lines summarise the
// per-query medians, so each query weighs the same.
constexpr int repetitions = 3;

}  // namespace

int main(int argc, char** argv) {
    const BenchArguments arguments = benchArguments(argc, argv, "archive search beside rg over the raw corpus");
    SearchService service(arguments.database);
    const RipgrepSearch ripgrep(arguments.home);
    std::printf("ripgrep: %.1f MB of session data; median of %d runs after a warm-up, page cache warm\n",
                static_cast<double>(sourceBytes(arguments.home)) / 1e6, repetitions);
    std::printf("  %-34s %10s %8s %10s %8s %8s\n", "query", "archive ms", "sessions", "rg ms", "files", "rg/arch");
    std::vector<double> archiveTimes;
    std::vector<double> ripgrepTimes;
    for (const std::string& query : benchQueries()) {
        // Waiting on get() ends the warm-up search before the first measured one starts.
        service.search(query, std::nullopt, SessionLifecycleFilter::active).get();
        ripgrep.search(query);
        std::vector<double> archive;
        std::vector<double> rg;
        std::size_t sessions = 0;
        std::size_t files = 0;
        for (int round = 0; round < repetitions; ++round) {
            const Stopwatch stopwatch;
            sessions = service.search(query, std::nullopt, SessionLifecycleFilter::active).get().size();
            // Read before rg starts, so its run adds nothing to the archive's time.
            archive.push_back(stopwatch.milliseconds());
            const RipgrepSearch::Answer answer = ripgrep.search(query);
            rg.push_back(answer.milliseconds);
            // Both counts are overwritten each round, so the row shows those of the last one. They
            // count different things: sessions found and files matched.
            files = answer.files;
        }
        // Runs of 4, 9 and 5 ms count as 5 ms, so one slow run does not move the row.
        const double archiveMedian = LatencySummary::of(archive).p50;
        const double ripgrepMedian = LatencySummary::of(rg).p50;
        archiveTimes.push_back(archiveMedian);
        ripgrepTimes.push_back(ripgrepMedian);
        std::printf("  %-34s %10.2f %8zu %10.2f %8zu %7.0fx\n", ("\"" + query + "\"").c_str(), archiveMedian, sessions,
                    ripgrepMedian, files, ripgrepMedian / archiveMedian);
    }
    const LatencySummary archive = LatencySummary::of(archiveTimes);
    const LatencySummary rg = LatencySummary::of(ripgrepTimes);
    // This is the ratio of the two medians, not the median of the rows' ratios: 120 ms against 4
    // ms prints 30x.
    std::printf("  archive %s\n  rg      %s\n  p50 ratio rg/archive: %.0fx\n", archive.text().c_str(),
                rg.text().c_str(), rg.p50 / archive.p50);
    return 0;
}
