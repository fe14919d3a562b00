/*
 * Joins each agent's adapter and importer into an IndexingSource and builds the list of four.
 * Three agents use the FileIndexingSource template with a presence check passed in; OpenCode has
 * its own class, which lists sessions through the adapter and returns an import task for each one
 * still to import. The importers share one writer, and their parsers share one truncation policy.
 */
#include "app/AgentIndexingSources.hpp"

#include "ingest/FileIndexingSource.hpp"

namespace vellowstrand {

namespace {

// The import tasks it hands out keep a pointer to this object, so it must outlive them.
class OpenCodeIndexingSource final : public IndexingSource {
public:
    OpenCodeIndexingSource(std::optional<OpenCodeAdapter> adapter, std::optional<OpenCodeImporter> importer)
        : adapter_(std::move(adapter)), importer_(std::move(importer)) {}

    SourceKind kind() const override { return SourceKind::openCode; }
    std::optional<std::filesystem::path> watchedRoot() const override { return std::nullopt; }
    // discoverSessions() uses both the adapter and the importer, so it may be called only when
    // this is true.
    bool isDetected() const override { return adapter_ && importer_; }

    SessionDiscovery discoverSessions(std::stop_token stop) const override {
        auto listing = adapter_.value().listSessions(stop);
        SessionDiscovery discovery;
        discovery.concurrentImports = 8;
        for (const auto& session : listing.sessions) {
            // IDs are collected from the whole listing, before it is moved into
            // sessionsToImport(), so sessions that need no import are included.
            discovery.listedSessionIDs.insert(session.id);
        }
        for (auto& session : importer_->sessionsToImport(std::move(listing.sessions))) {
            // Copied beforehand because the lambda below moves the session; reading its ID within
            // the same call could come after that move.
            auto lane = session.id;
            discovery.imports.emplace_back(
                [this, session = std::move(session), stop] { importer_->importSession(session, stop); },
                std::move(lane));
        }
        // An incomplete listing still returns the sessions and imports it found, with the reason
        // beside them.
        if (!listing.complete) {
            discovery.listingFailure = listing.failure.value_or("Unknown error");
        }
        return discovery;
    }

private:
    std::optional<OpenCodeAdapter> adapter_;
    std::optional<OpenCodeImporter> importer_;
};

}  // namespace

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

std::unique_ptr<IndexingSource> makeOpenCodeIndexingSource(std::optional<OpenCodeAdapter> adapter,
                                                           std::optional<OpenCodeImporter> importer) {
    return std::make_unique<OpenCodeIndexingSource>(std::move(adapter), std::move(importer));
}

std::vector<std::unique_ptr<IndexingSource>> makeAgentIndexingSources(const std::shared_ptr<DatabaseWriter>& writer,
                                                                      std::optional<OpenCodeAdapter> openCode) {
    // Two edges of 24576 bytes make 49152, less than the 65536 limit, so they cannot overlap in a
    // block long enough to be cut.
    const ContentTruncationPolicy policy{.maximumBytes = 65536, .retainedEdgeBytes = 24576};
    std::vector<std::unique_ptr<IndexingSource>> sources;
    sources.push_back(
        makeClaudeCodeIndexingSource(ClaudeCodeAdapter(), ClaudeCodeImporter(writer, ClaudeCodeParser(policy))));
    sources.push_back(makeCodexIndexingSource(CodexAdapter(), CodexImporter(writer, CodexParser(policy))));
    sources.push_back(
        makeGeminiCLIIndexingSource(GeminiCLIAdapter(), GeminiCLIImporter(writer, GeminiCLIParser(policy))));
    std::optional<OpenCodeImporter> openCodeImporter;
    // Must run before the adapter is moved away below. Without an adapter the importer stays empty
    // as well.
    if (openCode) {
        openCodeImporter.emplace(writer, *openCode, OpenCodeParser(policy));
    }
    // Added in either case: without the tool, the source stays in the list and reports that it is
    // not detected.
    sources.push_back(makeOpenCodeIndexingSource(std::move(openCode), std::move(openCodeImporter)));
    return sources;
}

}  // namespace vellowstrand
