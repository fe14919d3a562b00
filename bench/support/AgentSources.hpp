#pragma once

#include <memory>
#include <vector>

#include "ingest/IndexingSource.hpp"
#include "store/DatabaseWriter.hpp"

namespace vellowstrand::bench {

// The four agent sources in pass order, built as the application shell builds them: default
// roots from the environment, importers on the given writer with their default truncation
// policy (65,536 / 24,576), OpenCode's adapter and importer only when its tool is found.
std::vector<std::unique_ptr<IndexingSource>> makeAgentSources(const std::shared_ptr<DatabaseWriter>& writer);

}  // namespace vellowstrand::bench
