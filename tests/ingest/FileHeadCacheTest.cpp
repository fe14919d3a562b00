#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "ingest/FileHeadCache.hpp"
#include "support/TestSupport.hpp"

namespace vellowstrand {
namespace {

using namespace testing;

// A cache over files as they are on disk: its value is the file's text, and each read counted.
struct CountingReads {
    explicit CountingReads(std::chrono::nanoseconds settleTime) : cache(settleTime) {}

    std::string valueOf(const std::filesystem::path& path) {
        return cache.valueOf(path, [&] {
            ++reads;
            return readFile(path);
        });
    }

    FileHeadCache<std::string> cache;
    int reads = 0;
};

// Every file of a test was just written, so a settle time of zero stands for files changed long ago.
TEST(FileHeadCacheTest, AFileIsReadAgainOnlyWhenItsStampChanged) {
    TemporaryDirectory folder;
    const auto file = folder / "head.jsonl";
    const auto other = folder / "other.jsonl";
    writeFile(file, "first\n");
    writeFile(other, "other\n");
    CountingReads heads(std::chrono::nanoseconds(0));
    struct Step {
        const char* name;
        std::function<void()> change;
        int readsAfter;
        const char* value;
    };
    const Step steps[] = {
        {"the first discovery", [] {}, 1, "first\n"},
        {"the file as it was", [] {}, 1, "first\n"},
        {"rewritten at its size, its time set back",
         [&] {
             const auto modified = std::filesystem::last_write_time(file);
             writeFile(file, "fixed\n");
             std::filesystem::last_write_time(file, modified);
         },
         2, "fixed\n"},
        {"appended to", [&] { appendFile(file, "more\n"); }, 3, "fixed\nmore\n"},
        {"replaced by another file", [&] { std::filesystem::rename(other, file); }, 4, "other\n"},
    };
    for (const auto& step : steps) {
        step.change();
        EXPECT_EQ(heads.valueOf(file), step.value) << step.name;
        EXPECT_EQ(heads.reads, step.readsAfter) << step.name;
    }
}

TEST(FileHeadCacheTest, FilesJustChangedAndFilesNoLongerAskedForAreReadAgain) {
    TemporaryDirectory folder;
    const auto file = folder / "head.jsonl";
    writeFile(file, "first\n");

    CountingReads recent(FileHeadCache<std::string>::defaultSettleTime);
    recent.valueOf(file);
    recent.valueOf(file);
    EXPECT_EQ(recent.reads, 2);

    CountingReads settled(std::chrono::nanoseconds(0));
    settled.valueOf(file);
    settled.cache.forgetUnvisited();  // the file was asked for: kept
    settled.cache.forgetUnvisited();  // not asked for since: forgotten
    settled.valueOf(file);
    EXPECT_EQ(settled.reads, 2);
}

}  // namespace
}  // namespace vellowstrand
