#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "platform/FileDescriptor.hpp"
#include "platform/WakeEvent.hpp"

namespace vellowstrand {

// Reports that something changed somewhere under one directory tree, nothing more: the pass
// that follows finds out what is new. Every directory of the tree is watched (symlinked
// directories are not followed) for changes only, never for opens or reads, so the
// importer's own reads stay silent. A root that does not exist yet is waited for, and so is one
// that goes away, also when a folder above it is removed or renamed.
//
// onChange runs on the watcher's own thread, at most once per latency after the previous
// call: the first change after a quiet spell is reported at once, later ones are gathered.
class DirectoryWatcher {
public:
    static constexpr std::chrono::milliseconds latency{750};

    // Watches from now on: changes made before construction are not reported. When the
    // system refuses a watcher, it stays silent.
    DirectoryWatcher(std::filesystem::path root, std::function<void()> onChange);

    // Stops and joins the thread: no onChange call runs or follows once it returns.
    // Must not be called from inside onChange.
    ~DirectoryWatcher();

    DirectoryWatcher(const DirectoryWatcher&) = delete;
    DirectoryWatcher& operator=(const DirectoryWatcher&) = delete;

    const std::filesystem::path& root() const { return root_; }

private:
    using SteadyInstant = std::chrono::steady_clock::time_point;

    void run();
    int pollTimeout() const;
    bool readEvents();
    void establish();
    bool waitForRoot();
    void watchTree(const std::filesystem::path& top, bool isRoot);
    void watchAncestors();
    void removeAllWatches();
    void deliver();

    // Set in the constructor, then constant; the destructor signals stopEvent_.
    std::filesystem::path root_;
    std::function<void()> onChange_;
    FileDescriptor inotify_;
    WakeEvent stopEvent_;
    // The watcher's thread only, once the constructor has started it.
    std::unordered_map<int, std::filesystem::path> watches_;
    std::unordered_set<int> ancestorWatches_;
    bool watchingTree_ = false;
    int rootWatch_ = -1;
    bool pending_ = false;
    std::optional<SteadyInstant> lastDelivery_;
    std::thread thread_;
};

}  // namespace vellowstrand
