#include "support/AgentSources.hpp"

#include "app/AgentIndexingSources.hpp"

namespace vellowstrand::bench {

std::vector<std::unique_ptr<IndexingSource>> makeAgentSources(const std::shared_ptr<DatabaseWriter>& writer) {
    std::vector<std::unique_ptr<IndexingSource>> sources;
    sources.push_back(makeClaudeCodeIndexingSource(ClaudeCodeAdapter(), ClaudeCodeImporter(writer)));
    sources.push_back(makeCodexIndexingSource(CodexAdapter(), CodexImporter(writer)));
    sources.push_back(makeGeminiCLIIndexingSource(GeminiCLIAdapter(), GeminiCLIImporter(writer)));
    std::optional<OpenCodeAdapter> openCode = OpenCodeAdapter::locate();
    std::optional<OpenCodeImporter> openCodeImporter;
    if (openCode) openCodeImporter.emplace(writer, *openCode);
    sources.push_back(makeOpenCodeIndexingSource(std::move(openCode), std::move(openCodeImporter)));
    return sources;
}

}  // namespace vellowstrand::bench
