#include "ingest/DirectoryWatcher.hpp"

#include <poll.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdint>
#include <vector>

namespace vellowstrand {

namespace {

namespace fs = std::filesystem;

// Changes only: IN_OPEN, IN_ACCESS and IN_CLOSE_NOWRITE would make every read of the
// importer wake the next pass.
constexpr std::uint32_t treeMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                                   IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// While the root is missing, its nearest existing ancestor is watched for new entries.
constexpr std::uint32_t waitMask = IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// Every folder above the root is watched for its own renaming or removal, which nothing below it
// hears of although the root's path then names another folder, or none.
constexpr std::uint32_t ancestorMask = IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

bool isDirectory(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

fs::path nearestExistingDirectory(fs::path path) {
    while (!isDirectory(path) && path.has_relative_path()) {
        path = path.parent_path();
    }
    return path;
}

fs::path absoluteRoot(const fs::path& root) {
    std::error_code error;
    auto absolute = fs::absolute(root, error);
    return error ? root : absolute;
}

}  // namespace

DirectoryWatcher::DirectoryWatcher(std::filesystem::path root, std::function<void()> onChange)
    : root_(absoluteRoot(root)), onChange_(std::move(onChange)), inotify_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (!inotify_.isOpen() || !stopEvent_.isOpen()) {
        return;
    }
    establish();
    thread_ = std::thread([this] { run(); });
}

DirectoryWatcher::~DirectoryWatcher() {
    assert(std::this_thread::get_id() != thread_.get_id() && "a watcher destroyed from its own onChange");
    if (thread_.joinable()) {
        stopEvent_.signal();
        thread_.join();
    }
}

void DirectoryWatcher::run() {
    pthread_setname_np(pthread_self(), "dir-watcher");
    pollfd descriptors[2] = {{inotify_.get(), POLLIN, 0}, {stopEvent_.descriptor(), POLLIN, 0}};
    for (;;) {
        const int ready = poll(descriptors, 2, pollTimeout());
        if (ready < 0 && errno != EINTR) {
            return;
        }
        if (ready > 0 && descriptors[1].revents != 0) {
            return;
        }
        if (ready > 0 && (descriptors[0].revents & POLLIN) != 0 && readEvents()) {
            pending_ = true;
        }
        if (pending_ && (!lastDelivery_ || std::chrono::steady_clock::now() >= *lastDelivery_ + latency)) {
            deliver();
        }
    }
}

int DirectoryWatcher::pollTimeout() const {
    if (!pending_ || !lastDelivery_) {
        return pending_ ? 0 : -1;
    }
    const auto left = *lastDelivery_ + latency - std::chrono::steady_clock::now();
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return milliseconds > 0 ? static_cast<int>(milliseconds) : 0;
}

bool DirectoryWatcher::readEvents() {
    alignas(inotify_event) char buffer[64 * 1024];
    bool changed = false;
    bool rebuild = false;
    for (;;) {
        const ssize_t length = read(inotify_.get(), buffer, sizeof buffer);
        if (length < 0 && errno == EINTR) {
            continue;
        }
        if (length <= 0) {
            break;
        }
        for (const char* cursor = buffer; cursor < buffer + length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(cursor);
            cursor += sizeof(inotify_event) + event->len;
            if ((event->mask & IN_Q_OVERFLOW) != 0) {
                // Events were lost, new directories among them perhaps.
                changed = rebuild = true;
                continue;
            }
            const auto found = watches_.find(event->wd);
            if (found == watches_.end()) {
                if (ancestorWatches_.contains(event->wd) && (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) != 0) {
                    changed = changed || watchingTree_;
                    rebuild = true;
                }
                continue;  // else a watch already removed
            }
            if (!watchingTree_) {
                rebuild = true;  // the awaited root may have appeared
                continue;
            }
            const bool isRoot = event->wd == rootWatch_;
            const fs::path directory = found->second;
            changed = true;
            if ((event->mask & IN_IGNORED) != 0) {
                watches_.erase(found);
                rebuild = rebuild || isRoot;
            } else if (isRoot && (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) != 0) {
                rebuild = true;
            } else if ((event->mask & IN_ISDIR) != 0 && (event->mask & (IN_MOVED_FROM | IN_MOVED_TO)) != 0) {
                rebuild = true;  // the recorded paths below a moved directory are stale
            } else if ((event->mask & IN_ISDIR) != 0 && (event->mask & IN_CREATE) != 0 && event->len > 0) {
                watchTree(directory / event->name, false);
            }
        }
    }
    if (rebuild) {
        const bool wasWatchingTree = watchingTree_;
        establish();
        changed = changed || watchingTree_ != wasWatchingTree;
    }
    return changed;
}

void DirectoryWatcher::establish() {
    removeAllWatches();
    // First, so that no renaming above goes unheard while the rest is set up.
    watchAncestors();
    if (waitForRoot()) {
        watchTree(root_, true);
    }
}

void DirectoryWatcher::watchAncestors() {
    for (auto folder = root_.parent_path(); folder.has_relative_path(); folder = folder.parent_path()) {
        if (const int watch = inotify_add_watch(inotify_.get(), folder.c_str(), ancestorMask); watch >= 0) {
            ancestorWatches_.insert(watch);
        }
    }
}

bool DirectoryWatcher::waitForRoot() {
    for (;;) {
        if (isDirectory(root_)) {
            return true;
        }
        const auto ancestor = nearestExistingDirectory(root_.parent_path());
        const int watch = inotify_add_watch(inotify_.get(), ancestor.c_str(), waitMask);
        if (watch < 0) {
            // The ancestor went away in between (a tree being removed): look one level up again.
            if (errno == ENOENT || errno == ENOTDIR) {
                continue;
            }
            return false;
        }
        // Whatever appeared before the watch existed would go unnoticed: look again.
        if (!isDirectory(root_) && nearestExistingDirectory(root_.parent_path()) == ancestor) {
            watches_[watch] = ancestor;
            return false;
        }
        if (!ancestorWatches_.contains(watch)) {
            inotify_rm_watch(inotify_.get(), watch);
        }
    }
}

void DirectoryWatcher::watchTree(const std::filesystem::path& top, bool isRoot) {
    // Only the root itself may be reached through a symlink; links inside the tree are not followed.
    std::vector<fs::path> directories{top};
    bool atRoot = isRoot;
    while (!directories.empty()) {
        const auto directory = std::move(directories.back());
        directories.pop_back();
        // The watch comes first, so an entry created while the directory is listed is not missed.
        const int watch =
            inotify_add_watch(inotify_.get(), directory.c_str(), treeMask | (atRoot ? 0 : IN_DONT_FOLLOW));
        if (atRoot) {
            atRoot = false;
            if (watch < 0) {
                return;
            }
            rootWatch_ = watch;
            watchingTree_ = true;
        }
        if (watch < 0) {
            continue;
        }
        watches_[watch] = directory;
        std::error_code error;
        for (fs::directory_iterator entry(directory, fs::directory_options::skip_permission_denied, error), end;
             !error && entry != end; entry.increment(error)) {
            std::error_code statusError;
            if (entry->symlink_status(statusError).type() == fs::file_type::directory) {
                directories.push_back(entry->path());
            }
        }
    }
}

void DirectoryWatcher::removeAllWatches() {
    for (const auto& [watch, directory] : watches_) {
        inotify_rm_watch(inotify_.get(), watch);
    }
    watches_.clear();
    for (const int watch : ancestorWatches_) {
        inotify_rm_watch(inotify_.get(), watch);
    }
    ancestorWatches_.clear();
    watchingTree_ = false;
    rootWatch_ = -1;
}

void DirectoryWatcher::deliver() {
    pending_ = false;
    lastDelivery_ = std::chrono::steady_clock::now();
    try {
        onChange_();
    } catch (...) {
        // The callback only hands the news over; a failure there must not end the watcher.
    }
}

}  // namespace vellowstrand
