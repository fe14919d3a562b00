#pragma once

#include <memory>
#include <vector>

#include "ingest/IndexingSource.hpp"
#include "store/DatabaseWriter.hpp"

namespace vellowstrand::bench {

// The agent sources in pass order, wired as the application shell wires them: default roots
// from the environment, importers on the given writer with the 65,536 / 24,576 truncation
// policy, OpenCode only when its tool is found.
std::vector<std::unique_ptr<IndexingSource>> makeAgentSources(const std::shared_ptr<DatabaseWriter>& writer);

}  // namespace vellowstrand::bench
