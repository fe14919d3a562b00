/*
 * Sorts a set of timings once, reads nearest-rank percentiles from it and formats them as one line
 * of text.
 */
#include "support/LatencySummary.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vellowstrand::bench {

namespace {

// Nearest-rank percentile of sorted values.
double percentile(const std::vector<double>& sorted, double fraction) {
    const auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
    // Ranks count from 1: with 30 timings, 0.95 gives ceil(28.5) = 29, which is index 28. The
    // clamp keeps the rank inside the list, which must not be empty.
    return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

}  // namespace

LatencySummary LatencySummary::of(std::vector<double> milliseconds) {
    LatencySummary summary;
    // percentile() needs at least one value, so an empty set returns with every field at zero.
    if (milliseconds.empty()) return summary;
    std::sort(milliseconds.begin(), milliseconds.end());
    summary.p50 = percentile(milliseconds, 0.50);
    summary.p95 = percentile(milliseconds, 0.95);
    summary.p99 = percentile(milliseconds, 0.99);
    summary.max = milliseconds.back();
    summary.count = milliseconds.size();
    return summary;
}

std::string LatencySummary::text() const {
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, "p50 %.2f ms, p95 %.2f ms, p99 %.2f ms, max %.2f ms (n=%zu)", p50, p95, p99,
                  max, count);
    return buffer;
}

}  // namespace vellowstrand::bench
