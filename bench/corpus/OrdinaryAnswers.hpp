#pragma once

#include <string>
#include <vector>

namespace vellowstrand::bench {

// Long answers and pastes of ordinary size, as agents and users write them: each shows whole in a
// transcript. The benchmarks time them and the transcript's tests show them.
struct OrdinaryAnswer {
    const char* name;
    std::string markdown;
    // A line near the end, which shows only when the answer shows whole.
    std::string lastLine;
};

std::vector<OrdinaryAnswer> ordinaryAnswers();

}  // namespace vellowstrand::bench
