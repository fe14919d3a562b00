#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace vellowstrand {

// What tells one state of a file from another: its identity, size, and modification and
// change times to the nanosecond.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t changedNanoseconds = 0;

    bool operator==(const FileStamp&) const = default;

    // The last change lies at least `settleTime` back, so that a later one cannot fall within the
    // same tick of the file system's clock and leave the stamp as it is.
    bool isSettled(std::chrono::nanoseconds settleTime) const;
};

// The stamp of the file at `path`, symlinks followed; absent when it cannot be examined.
std::optional<FileStamp> fileStamp(const std::filesystem::path& path);

// Values read from the heads of files, kept from one discovery to the next while a file keeps
// the stamp it had when its value was read, so that a discovery reads the heads of changed files
// only. A file changed just before its read is read again next time. Safe to share between threads.
template <typename Value>
class FileHeadCache {
public:
    static constexpr std::chrono::seconds defaultSettleTime{2};

    explicit FileHeadCache(std::chrono::nanoseconds settleTime = defaultSettleTime) : settleTime_(settleTime) {}

    // The value that `read` gives for the file at `path`, or the one it gave before.
    template <typename Read>
    Value valueOf(const std::filesystem::path& path, Read read) {
        // Taken before the read: a change during it leaves a stamp that no longer matches.
        const auto stamp = fileStamp(path);
        if (stamp) {
            const std::lock_guard lock(mutex_);
            const auto found = entries_.find(path.native());
            if (found != entries_.end() && found->second.stamp == *stamp) {
                found->second.visited = true;
                return found->second.value;
            }
        }
        Value value = read();
        if (stamp && stamp->isSettled(settleTime_)) {
            const std::lock_guard lock(mutex_);
            entries_.insert_or_assign(path.native(), Entry{*stamp, value, true});
        }
        return value;
    }

    // Forgets the files not asked for since the last call, so that gone files do not pile up.
    void forgetUnvisited() {
        const std::lock_guard lock(mutex_);
        std::erase_if(entries_, [](const auto& entry) { return !entry.second.visited; });
        for (auto& entry : entries_) {
            entry.second.visited = false;
        }
    }

private:
    struct Entry {
        FileStamp stamp;
        Value value;
        bool visited = false;
    };

    std::chrono::nanoseconds settleTime_;
    std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
};

}  // namespace vellowstrand
