#pragma once

#include <memory>

#include "ingest/ClaudeCodeAdapter.hpp"
#include "ingest/ClaudeCodeImporter.hpp"
#include "ingest/IndexingSource.hpp"
#include "sources/CodexAdapter.hpp"
#include "sources/CodexImporter.hpp"
#include "sources/GeminiCLIAdapter.hpp"
#include "sources/GeminiCLIImporter.hpp"

namespace vellowstrand {

// The agent sources as the indexing coordinator takes them, built from their adapters and
// importers. Handed to the coordinator in pass order.
std::unique_ptr<IndexingSource> makeClaudeCodeIndexingSource(ClaudeCodeAdapter adapter, ClaudeCodeImporter importer);
std::unique_ptr<IndexingSource> makeCodexIndexingSource(CodexAdapter adapter, CodexImporter importer);
std::unique_ptr<IndexingSource> makeGeminiCLIIndexingSource(GeminiCLIAdapter adapter, GeminiCLIImporter importer);

}  // namespace vellowstrand
