#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "ingest/ClaudeCodeAdapter.hpp"
#include "ingest/ClaudeCodeImporter.hpp"
#include "ingest/IndexingSource.hpp"
#include "sources/CodexAdapter.hpp"
#include "sources/CodexImporter.hpp"
#include "sources/GeminiCLIAdapter.hpp"
#include "sources/GeminiCLIImporter.hpp"
#include "sources/OpenCodeAdapter.hpp"
#include "sources/OpenCodeImporter.hpp"

namespace vellowstrand {

// The agent sources as the indexing coordinator takes them, built from their adapters and
// importers. Handed to the coordinator in pass order.
std::unique_ptr<IndexingSource> makeClaudeCodeIndexingSource(ClaudeCodeAdapter adapter, ClaudeCodeImporter importer);
std::unique_ptr<IndexingSource> makeCodexIndexingSource(CodexAdapter adapter, CodexImporter importer);
std::unique_ptr<IndexingSource> makeGeminiCLIIndexingSource(GeminiCLIAdapter adapter, GeminiCLIImporter importer);

// OpenCode is listed through its tool and never watched. Without its tool there is neither
// adapter nor importer, and it counts as not detected.
std::unique_ptr<IndexingSource> makeOpenCodeIndexingSource(std::optional<OpenCodeAdapter> adapter,
                                                           std::optional<OpenCodeImporter> importer);

// The four sources in pass order, each parser keeping 64 KiB of a block whole and 24 KiB at each
// edge of a longer one. OpenCode is left out when its tool was not found.
std::vector<std::unique_ptr<IndexingSource>> makeAgentIndexingSources(const std::shared_ptr<DatabaseWriter>& writer,
                                                                      std::optional<OpenCodeAdapter> openCode);

}  // namespace vellowstrand
