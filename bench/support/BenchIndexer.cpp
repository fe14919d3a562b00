/*
 * Runs indexing over a benchmark database, either as a single measured pass or through a
 * coordinator. The constructor migrates the schema before it builds the sources that the measured
 * pass reuses. Status updates drive the measurements: they start and stop the figures for each
 * source, and the report prints them afterwards.
 */
#include "support/BenchIndexer.hpp"

#include <cstdio>

#include "ingest/IndexingPass.hpp"
#include "store/DatabaseMigrations.hpp"
#include "support/AgentSources.hpp"
#include "support/BenchEnvironment.hpp"

namespace vellowstrand::bench {

// Prints in the fixed order of the source kinds and skips those without an outcome, such as a
// source that took no part in the pass.
void PassReport::print(const char* indent) const {
    for (SourceKind source : agentSourceKinds) {
        const auto outcome = sourceOutcome.find(source);
        if (outcome == sourceOutcome.end()) continue;
        const auto time = sourceMilliseconds.find(source);
        const auto bytes = sourceBytesWritten.find(source);
        std::printf("%s%-12s %10.1f ms %10.1f KB written  %s\n", indent, std::string(displayName(source)).c_str(),
                    time == sourceMilliseconds.end() ? 0.0 : time->second,
                    bytes == sourceBytesWritten.end() ? 0.0 : static_cast<double>(bytes->second) / 1024.0,
                    outcome->second.c_str());
    }
}

BenchIndexer::BenchIndexer(const std::filesystem::path& database) : manager_(database) {
    manager_.writer().performAndWait([](SQLiteConnection& connection) { migrateDatabase(connection); });
    sources_ = makeAgentSources(manager_.sharedWriter());
}

PassReport BenchIndexer::runPass() {
    PassReport report;
    const Stopwatch pass;
    const std::uint64_t bytesBefore = writtenBytes();
    Stopwatch source;
    std::uint64_t sourceBytesBefore = bytesBefore;
    // One stopwatch and one byte mark serve all sources, so sources must run one after another,
    // each reporting indexing before its final state. The byte counts cover the whole process,
    // other threads included.
    IndexingPass(manager_.writer(), [&](const SourceStatusUpdate& update) {
        if (update.state == SourceIndexState::indexing) {
            source.restart();
            sourceBytesBefore = writtenBytes();
            return;
        }
        report.sourceMilliseconds[update.source] = source.milliseconds();
        report.sourceBytesWritten[update.source] = writtenBytes() - sourceBytesBefore;
        std::string outcome(rawValue(update.state));
        if (update.detail) outcome += ": " + *update.detail;
        report.sourceOutcome[update.source] = outcome;
    }).run(sources_);
    report.milliseconds = pass.milliseconds();
    report.bytesWritten = writtenBytes() - bytesBefore;
    return report;
}

std::unique_ptr<IndexingCoordinator> BenchIndexer::startCoordinator(std::function<void()> onPassEnd) {
    // The coordinator takes ownership of its sources, so it gets a new set and the one for
    // measured passes stays intact.
    auto sources = makeAgentSources(manager_.sharedWriter());
    // Must be read before the vector is moved away below.
    const SourceKind last = sources.back()->kind();
    auto coordinator = std::make_unique<IndexingCoordinator>(
        manager_.sharedWriter(), std::move(sources), [last, onPassEnd = std::move(onPassEnd)](const SourceStatusUpdate& update) {
            // The pass counts as ended when the last source reports any state but indexing, which
            // holds only while sources run in list order. The callback must not be empty, since
            // calling an empty std::function throws.
            if (update.source == last && update.state != SourceIndexState::indexing) onPassEnd();
        });
    coordinator->start();
    return coordinator;
}

}  // namespace vellowstrand::bench
