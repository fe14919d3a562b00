#include "ingest/AgentIndexingSources.hpp"

#include "ingest/FileIndexingSource.hpp"

namespace vellowstrand {

std::unique_ptr<IndexingSource> makeClaudeCodeIndexingSource(ClaudeCodeAdapter adapter, ClaudeCodeImporter importer) {
    return std::make_unique<FileIndexingSource<ClaudeCodeAdapter, ClaudeCodeImporter>>(
        SourceKind::claudeCode, std::move(adapter), std::move(importer), &rootIsDirectory<ClaudeCodeAdapter>);
}

}  // namespace vellowstrand
