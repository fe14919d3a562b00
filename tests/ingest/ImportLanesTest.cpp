/*
 * Checks how ImportLanes::run schedules imports: those sharing a lane run one after another in
 * list order, while different lanes may overlap. Failures are returned with the index of their
 * import instead of being thrown, and a stop request keeps waiting imports from starting. The
 * imports capture the tests' locals by reference, so run must not return before they have ended.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ingest/ImportLanes.hpp"

namespace vellowstrand {
namespace {

using namespace std::chrono_literals;

// Logs what the imports do, from whichever thread runs them.
class ImportLog {
public:
    // Wakes every waiter, since each may be waiting for a different entry.
    void add(const std::string& entry) {
        std::lock_guard lock(mutex_);
        entries_.push_back(entry);
        changed_.notify_all();
    }

    // Waits until the entry is logged, at most a few seconds, so that a pass that runs one import
    // at a time fails here instead of hanging.
    bool waitFor(const std::string& entry) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 5s, [&] { return std::ranges::find(entries_, entry) != entries_.end(); });
    }

    std::vector<std::string> entriesOf(char lane) {
        std::lock_guard lock(mutex_);
        std::vector<std::string> result;
        for (const auto& entry : entries_) {
            // The lane is read from the first character, so entries must not be empty.
            if (entry.front() == lane) {
                result.push_back(entry);
            }
        }
        return result;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> entries_;
};

TEST(ImportLanesTest, LanesKeepTheirOrderAndDifferentLanesRunTogether) {
    ImportLog log;
    std::vector<SessionImport> imports;
    // "a1" can only end once "b1" has started: one import at a time would never get there.
    imports.emplace_back(
        [&] {
            log.add("a1 started");
            // The throw turns a timed-out wait into a failure that the check on failures catches.
            if (!log.waitFor("b1 started"))
                throw std::runtime_error("alone");
            log.add("a1 ended");
        },
        "a");
    imports.emplace_back(
        [&] {
            log.add("b1 started");
            log.add("b1 ended");
        },
        "b");
    for (const std::string name : {"a2", "a3", "a4"}) {
        // The name is captured by value because the loop variable is gone by the time run calls
        // the import.
        imports.emplace_back(
            [&log, name] {
                log.add(name + " started");
                // Leaves a gap in which an import wrongly run beside this one would log between
                // the two entries.
                std::this_thread::sleep_for(1ms);
                log.add(name + " ended");
            },
            "a");
    }
    imports.emplace_back(
        [&] {
            log.add("b2 started");
            log.add("b2 ended");
        },
        "b");

    const auto failures = ImportLanes::run(imports, {}, 4);

    EXPECT_TRUE(failures.empty());
    // Each start directly followed by its own end shows both the order and the lack of overlap
    // within the lane.
    EXPECT_EQ(log.entriesOf('a'), (std::vector<std::string>{"a1 started", "a1 ended", "a2 started", "a2 ended",
                                                            "a3 started", "a3 ended", "a4 started", "a4 ended"}));
    EXPECT_EQ(log.entriesOf('b'), (std::vector<std::string>{"b1 started", "b1 ended", "b2 started", "b2 ended"}));
}

TEST(ImportLanesTest, FailuresComeBackInDiscoveryOrderWhicheverEndsFirst) {
    ImportLog log;
    std::vector<SessionImport> imports;
    imports.emplace_back(
        [&] {
            // Holds the first import back until the third is about to throw, so the order of
            // ending differs from the list order.
            log.waitFor("third failed");
            throw std::runtime_error("first");
        },
        "1");
    imports.emplace_back([] {}, "2");
    imports.emplace_back(
        [&] {
            log.add("third failed");
            throw std::runtime_error("third");
        },
        "3");

    const auto failures = ImportLanes::run(imports, {}, 4);

    // The second import succeeds and adds no entry, so the indexes are 0 and 2, positions in the
    // import list.
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].index, 0u);
    EXPECT_EQ(failures[1].index, 2u);
}

TEST(ImportLanesTest, NothingStartsOnceStopIsRequested) {
    std::stop_source stop;
    std::mutex mutex;
    std::vector<int> started;
    std::vector<SessionImport> imports;
    for (int index = 0; index < 50; ++index) {
        imports.emplace_back(
            [&, index] {
                // Guards the vector in case imports overlap after all, so that a broken lane shows
                // up as a wrong result, not a data race.
                std::lock_guard lock(mutex);
                started.push_back(index);
                if (index == 0) {
                    stop.request_stop();
                }
            },
            // One lane: the stop comes before any other import can start.
            "one");
    }

    ImportLanes::run(imports, stop.get_token(), 4);

    // The first import requests the stop before it returns, so the other 49 are still waiting
    // behind it.
    EXPECT_EQ(started, std::vector<int>{0});
}

}  // namespace
}  // namespace vellowstrand
