#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>

#include "ingest/DirectoryWatcher.hpp"
#include "support/TestSupport.hpp"

namespace vellowstrand {
namespace {

using namespace std::chrono_literals;
using testing::appendFile;
using testing::readFile;
using testing::TemporaryDirectory;
using testing::writeFile;

// Generous bound for a change to be reported; only a broken watcher ever waits this long.
constexpr auto reportBound = 20s;
// How long silence is awaited where nothing must be reported.
constexpr auto quietSpell = 1500ms;

class ChangeCounter {
public:
    std::function<void()> callback() {
        return [this] {
            std::lock_guard lock(mutex_);
            ++count_;
            changed_.notify_all();
        };
    }

    bool waitForCount(int expected, std::chrono::milliseconds bound = reportBound) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, bound, [&] { return count_ >= expected; });
    }

    int count() {
        std::lock_guard lock(mutex_);
        return count_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

class DirectoryWatcherTest : public ::testing::Test {
protected:
    TemporaryDirectory folder;
    ChangeCounter changes;
};

TEST_F(DirectoryWatcherTest, ChangeInsideANewSubdirectoryIsReported) {
    const auto root = folder / "root";
    std::filesystem::create_directories(root / "existing");
    DirectoryWatcher watcher(root, changes.callback());

    std::filesystem::create_directories(root / "new");
    ASSERT_TRUE(changes.waitForCount(1));
    // Only a watch on the new directory can see this one.
    writeFile(root / "new" / "session.jsonl", "{}\n");
    EXPECT_TRUE(changes.waitForCount(2));
}

TEST_F(DirectoryWatcherTest, ReadingAndChangesBehindASymlinkAreNotReported) {
    const auto root = folder / "root";
    const auto outside = folder / "outside";
    writeFile(root / "project" / "session.jsonl", "{\"a\":1}\n");
    writeFile(outside / "other.jsonl", "{}\n");
    std::filesystem::create_directory_symlink(outside, root / "linked");
    DirectoryWatcher watcher(root, changes.callback());

    EXPECT_EQ(readFile(root / "project" / "session.jsonl"), "{\"a\":1}\n");
    appendFile(outside / "other.jsonl", "{}\n");
    EXPECT_FALSE(changes.waitForCount(1, quietSpell));

    appendFile(root / "project" / "session.jsonl", "{\"b\":2}\n");
    EXPECT_TRUE(changes.waitForCount(1));
}

TEST_F(DirectoryWatcherTest, MissingRootIsWatchedOnceItAppears) {
    const auto root = folder / "config" / "agent" / "projects";
    DirectoryWatcher watcher(root, changes.callback());

    std::filesystem::create_directories(root);
    ASSERT_TRUE(changes.waitForCount(1));
    writeFile(root / "project" / "session.jsonl", "{}\n");
    ASSERT_TRUE(changes.waitForCount(2));

    // A root that goes away is waited for again.
    std::filesystem::remove_all(folder / "config");
    ASSERT_TRUE(changes.waitForCount(3));
    std::filesystem::create_directories(root);
    EXPECT_TRUE(changes.waitForCount(4));
}

struct RecreatedRootCase {
    const char* name;
    // Takes the agent's folder (the root's parent) away, by removing or renaming it.
    void (*takeAway)(const std::filesystem::path& agentFolder);
    friend void PrintTo(const RecreatedRootCase& scenario, std::ostream* stream) { *stream << scenario.name; }
};

class RecreatedRootCases : public DirectoryWatcherTest, public ::testing::WithParamInterface<RecreatedRootCase> {};

// The agent's folder goes away and is made again: the new root is watched as the old one was.
TEST_P(RecreatedRootCases, NewSessionInTheRecreatedRootIsReported) {
    const auto agentFolder = folder / ".claude";
    const auto root = agentFolder / "projects";
    writeFile(root / "project" / "old.jsonl", "{}\n");
    writeFile(agentFolder / "settings.json", "{}\n");
    DirectoryWatcher watcher(root, changes.callback());

    GetParam().takeAway(agentFolder);
    std::filesystem::create_directories(root / "project");
    // Whatever the removal and the new folders reported, a new session must be reported after them.
    changes.waitForCount(1000, quietSpell);
    const int before = changes.count();
    writeFile(root / "project" / "new.jsonl", "{}\n");
    EXPECT_TRUE(changes.waitForCount(before + 1));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, RecreatedRootCases,
    ::testing::Values(
        RecreatedRootCase{"Removed", [](const std::filesystem::path& agentFolder) { std::filesystem::remove_all(agentFolder); }},
        RecreatedRootCase{"RenamedAway",
                          [](const std::filesystem::path& agentFolder) {
                              std::filesystem::rename(agentFolder, agentFolder.parent_path() / "trash");
                          }}),
    [](const auto& instance) { return std::string(instance.param.name); });

TEST_F(DirectoryWatcherTest, BurstOfChangesIsGatheredIntoFewReports) {
    const auto root = folder / "root";
    std::filesystem::create_directories(root);
    constexpr int files = 100;
    {
        DirectoryWatcher watcher(root, changes.callback());
        for (int index = 0; index < files; ++index) {
            writeFile(root / ("session-" + std::to_string(index) + ".jsonl"), "{}\n");
        }
        ASSERT_TRUE(changes.waitForCount(1));
        changes.waitForCount(files, quietSpell);
    }
    const int reported = changes.count();
    EXPECT_GE(reported, 1);
    EXPECT_LT(reported, files / 4);

    // Destroyed: later changes reach nobody.
    writeFile(root / "late.jsonl", "{}\n");
    EXPECT_FALSE(changes.waitForCount(reported + 1, quietSpell));
}

}  // namespace
}  // namespace vellowstrand
