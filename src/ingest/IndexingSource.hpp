#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "store/DomainTypes.hpp"

namespace vellowstrand {

// One session's import: it brings the session up to date in the archive and throws on failure.
// Imports of one lane run one after the other in discovery order; imports of different lanes may
// run at the same time, so files that feed one session share a lane.
struct SessionImport {
    template <typename Run>
        requires std::is_invocable_v<Run&>
    SessionImport(Run importer, std::string laneName = {}) : run(std::move(importer)), lane(std::move(laneName)) {}

    std::function<void()> run;
    std::string lane;
};

// What one discovery found: an import for each session, in discovery order.
struct SessionDiscovery {
    std::vector<SessionImport> imports;
    // OpenCode only: the ids its tool listed, imported or not; they decide which stored
    // sessions are gone at the source.
    std::set<std::string> listedSessionIDs;
    // OpenCode only: the first failure of a listing that returned sessions nonetheless.
    std::optional<std::string> listingFailure;
    // At most this many imports at once: the writer bounds a file source's, and the tool's
    // processes OpenCode's, which mostly wait for them.
    std::size_t concurrentImports = 4;
    // File sources only: the path of every session file found, imported or not. They exist, so
    // the reconcile does not look for them again.
    std::unordered_set<std::string> foundPaths{};
};

// One agent source as an indexing pass sees it. The real sources wrap an adapter and an
// importer; tests use fakes.
class IndexingSource {
public:
    virtual ~IndexingSource() = default;

    virtual SourceKind kind() const = 0;

    // The folder whose changes call for a pass; none for a source that is not watched.
    virtual std::optional<std::filesystem::path> watchedRoot() const = 0;

    // Whether the source exists on this machine.
    virtual bool isDetected() const = 0;

    // Finds the source's sessions; throws when it cannot. Work that may take long, such as an agent's
    // tool, ends soon once `stop` is requested, in discovery and in the imports alike.
    virtual SessionDiscovery discoverSessions(std::stop_token stop) const = 0;
};

}  // namespace vellowstrand
