#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ingest/MessageTimes.hpp"
#include "ingest/ParsedSourceRecord.hpp"

namespace vellowstrand {

// What a run of parsed records, in line order, says of its session.
struct BatchFacts {
    // The title of the first record that has one.
    std::optional<std::string> title;
    // The title the run's search documents carry; the title unless the source knows a better one.
    std::optional<std::string> searchTitle;
    // The working directory and the git branch of the last record that has one.
    std::optional<std::string> cwd;
    std::optional<std::string> gitBranch;
    MessageTimes times;

    static BatchFacts of(const std::vector<ParsedSourceRecord>& events);

    bool operator==(const BatchFacts&) const = default;
};

}  // namespace vellowstrand
