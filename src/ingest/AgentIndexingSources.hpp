#pragma once

#include <memory>

#include "ingest/ClaudeCodeAdapter.hpp"
#include "ingest/ClaudeCodeImporter.hpp"
#include "ingest/IndexingSource.hpp"

namespace vellowstrand {

// The agent sources as the indexing coordinator takes them, built from their adapters and
// importers. Handed to the coordinator in pass order.
std::unique_ptr<IndexingSource> makeClaudeCodeIndexingSource(ClaudeCodeAdapter adapter, ClaudeCodeImporter importer);

}  // namespace vellowstrand
