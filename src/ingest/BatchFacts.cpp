/*
 * Folds records in line order: the first title stays, later directories and branches replace
 * earlier ones, and an empty run leaves them all absent.
 */
#include "ingest/BatchFacts.hpp"

namespace vellowstrand {

BatchFacts BatchFacts::of(const std::vector<ParsedSourceRecord>& events) {
    BatchFacts facts;
    for (const auto& event : events) {
        if (!facts.title) facts.title = event.title;
        if (event.cwd) facts.cwd = event.cwd;
        if (event.gitBranch) facts.gitBranch = event.gitBranch;
        if (event.message) facts.times.add(*event.message);
    }
    facts.searchTitle = facts.title;
    return facts;
}

}  // namespace vellowstrand
