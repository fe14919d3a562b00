/*
 * Wraps each agent's adapter and importer in the same file-based source template and returns it as
 * the common interface. The sources differ in their kind and in how they are judged present: two
 * pass the root directory check, Codex asks its adapter.
 */
#include "ingest/AgentIndexingSources.hpp"

#include "ingest/FileIndexingSource.hpp"

namespace vellowstrand {

// The adapter and importer are moved into the source, which then owns them.
std::unique_ptr<IndexingSource> makeClaudeCodeIndexingSource(ClaudeCodeAdapter adapter, ClaudeCodeImporter importer) {
    return std::make_unique<FileIndexingSource<ClaudeCodeAdapter, ClaudeCodeImporter>>(
        SourceKind::claudeCode, std::move(adapter), std::move(importer), &rootIsDirectory<ClaudeCodeAdapter>);
}

std::unique_ptr<IndexingSource> makeCodexIndexingSource(CodexAdapter adapter, CodexImporter importer) {
    // Codex counts as present when either of its session folders exists.
    return std::make_unique<FileIndexingSource<CodexAdapter, CodexImporter>>(
        SourceKind::codex, std::move(adapter), std::move(importer),
        [](const CodexAdapter& codex) { return codex.isAvailable(); });
}

std::unique_ptr<IndexingSource> makeGeminiCLIIndexingSource(GeminiCLIAdapter adapter, GeminiCLIImporter importer) {
    return std::make_unique<FileIndexingSource<GeminiCLIAdapter, GeminiCLIImporter>>(
        SourceKind::geminiCLI, std::move(adapter), std::move(importer), &rootIsDirectory<GeminiCLIAdapter>);
}

}  // namespace vellowstrand
