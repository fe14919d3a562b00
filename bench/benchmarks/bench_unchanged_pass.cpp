// A pass over a corpus that has not changed since the last one.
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
    PassReport last;
    for (int pass = 0; pass < passes; ++pass) {
        last = indexer.runPass();
        times.push_back(last.milliseconds);
    }
    const LatencySummary summary = LatencySummary::of(times);
    std::printf("unchanged pass: %zu session files; first pass (catching up) %.1f ms\n", files, first.milliseconds);
    std::printf("  %s\n  median %.1f ms per pass, %.1f ms per 1,000 session files, %.3f ms per file\n",
                summary.text().c_str(), summary.p50, summary.p50 * 1000.0 / static_cast<double>(files),
                summary.p50 / static_cast<double>(files));
    std::printf("  last pass by source:\n");
    last.print("    ");
    return 0;
}
