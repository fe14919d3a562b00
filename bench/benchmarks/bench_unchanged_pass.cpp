// A pass over a corpus that has not changed since the last one: its time, and the bytes it
// writes to disk (the process's own I/O counters), which should be little more than the
// sources' status rows.
#include <cstdio>
#include <vector>

#include "support/BenchEnvironment.hpp"
#include "support/BenchIndexer.hpp"
#include "support/LatencySummary.hpp"

using namespace vellowstrand;
using namespace vellowstrand::bench;

namespace {

constexpr int passes = 5;

}  // namespace

int main(int argc, char** argv) {
    const BenchArguments arguments = benchArguments(argc, argv, "indexing passes over an unchanged corpus");
    const std::size_t files = sessionFileCount(arguments.home);
    BenchIndexer indexer(arguments.database);
    const PassReport first = indexer.runPass();  // brings the database up to date
    std::vector<double> times;
    std::vector<double> fileSourceTimes;  // Claude Code, Codex and Gemini CLI: the session files
    std::vector<double> kilobytesWritten;
    PassReport last;
    for (int pass = 0; pass < passes; ++pass) {
        last = indexer.runPass();
        times.push_back(last.milliseconds);
        kilobytesWritten.push_back(static_cast<double>(last.bytesWritten) / 1024.0);
        double fileSources = 0;
        for (SourceKind source : {SourceKind::claudeCode, SourceKind::codex, SourceKind::geminiCLI})
            fileSources += last.sourceMilliseconds[source];
        fileSourceTimes.push_back(fileSources);
    }
    const LatencySummary summary = LatencySummary::of(times);
    const double fileSources = LatencySummary::of(fileSourceTimes).p50;
    std::printf("unchanged pass: %zu session files; first pass (catching up) %.1f ms\n", files, first.milliseconds);
    std::printf("  whole pass %s\n", summary.text().c_str());
    std::printf("  session files: median %.1f ms, %.1f ms per 1,000 session files, %.3f ms per file\n", fileSources,
                fileSources * 1000.0 / static_cast<double>(files), fileSources / static_cast<double>(files));
    std::printf("  written per pass:");
    for (double kilobytes : kilobytesWritten) std::printf(" %.1f KB", kilobytes);
    std::printf(" (first pass %.1f MB)\n", static_cast<double>(first.bytesWritten) / (1024.0 * 1024.0));
    std::printf("  session files per pass:");
    for (double milliseconds : fileSourceTimes) std::printf(" %.0f ms", milliseconds);
    std::printf("\n  last pass by source:\n");
    last.print("    ");
    return 0;
}
