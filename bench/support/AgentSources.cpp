/*
 * Hands the writer and the OpenCode adapter, located anew on each call, to the application's own
 * factory.
 */
#include "support/AgentSources.hpp"

#include "app/AgentIndexingSources.hpp"

namespace vellowstrand::bench {

std::vector<std::unique_ptr<IndexingSource>> makeAgentSources(const std::shared_ptr<DatabaseWriter>& writer) {
    return makeAgentIndexingSources(writer, OpenCodeAdapter::locate());
}

}  // namespace vellowstrand::bench
