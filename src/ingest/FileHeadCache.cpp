/*
 * Takes a file's stamp from a single stat call, with both times folded into nanosecond counts, and
 * judges by the change time whether it has settled.
 */
#include "ingest/FileHeadCache.hpp"

#include <sys/stat.h>

#include <chrono>

namespace vellowstrand {

namespace {

std::int64_t nanoseconds(const struct timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

}  // namespace

bool FileStamp::isSettled(std::chrono::nanoseconds settleTime) const {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // Change time rather than modification time, which tools can set back; a stamp dated in the
    // future counts as unsettled.
    return std::chrono::nanoseconds(changedNanoseconds) <= now - settleTime;
}

std::optional<FileStamp> fileStamp(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return FileStamp{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                     static_cast<std::int64_t>(status.st_size), nanoseconds(status.st_mtim),
                     nanoseconds(status.st_ctim)};
}

}  // namespace vellowstrand
