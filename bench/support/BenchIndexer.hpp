#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ingest/IndexingCoordinator.hpp"
#include "ingest/IndexingSource.hpp"
#include "store/DatabaseManager.hpp"

namespace vellowstrand::bench {

// How one pass went, source by source.
struct PassReport {
    double milliseconds = 0;
    std::uint64_t bytesWritten = 0;  // by this process during the pass (/proc/self/io)
    std::map<SourceKind, double> sourceMilliseconds;
    std::map<SourceKind, std::uint64_t> sourceBytesWritten;
    std::map<SourceKind, std::string> sourceOutcome;  // "ready", "degraded: …", "notDetected"
    void print(const char* indent) const;
};

// The application's indexing, as the shell wires it, on a database of the benchmark's choosing:
// the migrated database, the four agent sources and one pass at a time. Its passes share the
// sources, as the application's periodic passes do, with what they keep from one pass to the next.
class BenchIndexer {
public:
    explicit BenchIndexer(const std::filesystem::path& database);

    // One whole pass over Claude Code, Codex, Gemini CLI and OpenCode, waited for.
    PassReport runPass();

    // The coordinator with its watchers, periodic passes and first pass, as the application
    // starts it; `onPassEnd` is called when a pass has finished its last source.
    std::unique_ptr<IndexingCoordinator> startCoordinator(std::function<void()> onPassEnd);

    std::shared_ptr<DatabaseWriter> writer() const { return manager_.sharedWriter(); }

private:
    DatabaseManager manager_;
    std::vector<std::unique_ptr<IndexingSource>> sources_;
};

}  // namespace vellowstrand::bench
