#include "support/AgentSources.hpp"

#include <functional>
#include <utility>

#include "ingest/ClaudeCodeAdapter.hpp"
#include "ingest/ClaudeCodeImporter.hpp"
#include "sources/CodexAdapter.hpp"
#include "sources/CodexImporter.hpp"
#include "sources/GeminiCLIAdapter.hpp"
#include "sources/GeminiCLIImporter.hpp"
#include "sources/OpenCodeAdapter.hpp"
#include "sources/OpenCodeImporter.hpp"

namespace vellowstrand::bench {

namespace {

// A source whose sessions are files: its adapter discovers them, its importer reads each.
template <typename Adapter, typename Importer>
class FileSessionSource : public IndexingSource {
public:
    FileSessionSource(SourceKind kind, Adapter adapter, Importer importer, std::function<bool(const Adapter&)> detect)
        : kind_(kind), adapter_(std::move(adapter)), importer_(std::move(importer)), detect_(std::move(detect)) {}

    SourceKind kind() const override { return kind_; }
    std::optional<std::filesystem::path> watchedRoot() const override { return adapter_.root(); }
    bool isDetected() const override { return detect_(adapter_); }

    SessionDiscovery discoverSessions() const override {
        SessionDiscovery discovery;
        for (auto& descriptor : adapter_.discoverSessions())
            discovery.imports.push_back([this, descriptor = std::move(descriptor)] { importer_.importSession(descriptor); });
        return discovery;
    }

private:
    SourceKind kind_;
    Adapter adapter_;
    Importer importer_;
    std::function<bool(const Adapter&)> detect_;
};

// OpenCode's sessions come from its tool's listing; each listed session is exported when changed.
class OpenCodeSource : public IndexingSource {
public:
    OpenCodeSource(const OpenCodeAdapter& adapter, std::shared_ptr<DatabaseWriter> writer)
        : adapter_(adapter), importer_(std::move(writer), adapter) {}

    SourceKind kind() const override { return SourceKind::openCode; }
    std::optional<std::filesystem::path> watchedRoot() const override { return std::nullopt; }
    bool isDetected() const override { return true; }

    SessionDiscovery discoverSessions() const override {
        OpenCodeSessionListing listing = adapter_.listSessions();
        SessionDiscovery discovery;
        for (auto& session : listing.sessions) {
            discovery.listedSessionIDs.insert(session.id);
            discovery.imports.push_back([this, session = std::move(session)] { importer_.importSession(session); });
        }
        if (!listing.complete) discovery.listingFailure = listing.failure;
        return discovery;
    }

private:
    OpenCodeAdapter adapter_;
    OpenCodeImporter importer_;
};

template <typename Adapter>
bool rootIsDirectory(const Adapter& adapter) {
    std::error_code error;
    return std::filesystem::is_directory(adapter.root(), error);
}

}  // namespace

std::vector<std::unique_ptr<IndexingSource>> makeAgentSources(const std::shared_ptr<DatabaseWriter>& writer) {
    std::vector<std::unique_ptr<IndexingSource>> sources;
    sources.push_back(std::make_unique<FileSessionSource<ClaudeCodeAdapter, ClaudeCodeImporter>>(
        SourceKind::claudeCode, ClaudeCodeAdapter(), ClaudeCodeImporter(writer),
        rootIsDirectory<ClaudeCodeAdapter>));
    sources.push_back(std::make_unique<FileSessionSource<CodexAdapter, CodexImporter>>(
        SourceKind::codex, CodexAdapter(), CodexImporter(writer), [](const CodexAdapter& adapter) {
            return adapter.isAvailable();
        }));
    sources.push_back(std::make_unique<FileSessionSource<GeminiCLIAdapter, GeminiCLIImporter>>(
        SourceKind::geminiCLI, GeminiCLIAdapter(), GeminiCLIImporter(writer), rootIsDirectory<GeminiCLIAdapter>));
    if (const auto openCode = OpenCodeAdapter::locate()) sources.push_back(std::make_unique<OpenCodeSource>(*openCode, writer));
    return sources;
}

}  // namespace vellowstrand::bench
