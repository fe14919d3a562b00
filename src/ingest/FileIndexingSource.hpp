#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <utility>

#include "ingest/IndexingSource.hpp"

namespace vellowstrand {

// A source whose sessions are files under one watched root: its adapter discovers them and
// its importer brings each one up to date.
template <typename Adapter, typename Importer>
class FileIndexingSource final : public IndexingSource {
public:
    using Detection = bool (*)(const Adapter&);

    FileIndexingSource(SourceKind kind, Adapter adapter, Importer importer, Detection detect)
        : kind_(kind), adapter_(std::move(adapter)), importer_(std::move(importer)), detect_(detect) {}

    SourceKind kind() const override { return kind_; }
    std::optional<std::filesystem::path> watchedRoot() const override { return adapter_.root(); }
    bool isDetected() const override { return detect_(adapter_); }

    // Files are read in small steps; the pass looks at the stop between them, and an import of
    // batches between its batches (a snapshot is written whole). Sessions with nothing to import
    // get no import: most files of a pass have not changed. The files of one session share a
    // lane: they write the same rows.
    SessionDiscovery discoverSessions(std::stop_token stop) const override {
        SessionDiscovery discovery;
        auto found = adapter_.discoverSessions();
        for (const auto& descriptor : found) {
            discovery.foundPaths.insert(descriptor.path.string());
        }
        for (auto& descriptor : importer_.sessionsToImport(std::move(found))) {
            auto lane = descriptor.sourceSessionID;
            discovery.imports.emplace_back(
                [this, descriptor = std::move(descriptor), stop] {
                    if constexpr (requires { importer_.importSession(descriptor, stop); }) {
                        importer_.importSession(descriptor, stop);
                    } else {
                        importer_.importSession(descriptor);
                    }
                },
                std::move(lane));
        }
        return discovery;
    }

private:
    SourceKind kind_;
    Adapter adapter_;
    Importer importer_;
    Detection detect_;
};

// The usual detection: the adapter's root exists and is a directory.
template <typename Adapter>
bool rootIsDirectory(const Adapter& adapter) {
    std::error_code error;
    return std::filesystem::is_directory(adapter.root(), error);
}

}  // namespace vellowstrand
