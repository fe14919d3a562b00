#pragma once

#include <string>
#include <vector>

namespace vellowstrand::bench {

// Percentiles of a set of timings, in milliseconds.
struct LatencySummary {
    double p50 = 0;
    double p95 = 0;
    double p99 = 0;
    double max = 0;
    std::size_t count = 0;

    static LatencySummary of(std::vector<double> milliseconds);
    // "p50 1.2 ms, p95 3.4 ms, p99 5.6 ms, max 7.8 ms (n=30)"
    std::string text() const;
};

}  // namespace vellowstrand::bench
