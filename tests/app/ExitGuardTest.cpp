#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/ExitGuard.hpp"
#include "ingest/Identifiers.hpp"

namespace vellowstrand {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Stands for the rest of exit()'s clean-up in the application: the static objects of the program
// and of its libraries, made before main() and so destroyed after OpenSSL's clean-up, take a while,
// during which the import threads go on hashing. Active only in the child that exits.
struct LingeringCleanUp {
    bool active = false;
    ~LingeringCleanUp() {
        if (active) {
            std::fputs("clean-up ran\n", stderr);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
    }
} lingeringCleanUp;

// As when Qt's X11 platform loses its display: exit(1) on this thread while import threads hash
// session identifiers (OpenSSL) as a first import does.
[[noreturn]] void exitWhileImportThreadsHash() {
    const ExitGuard guard;
    lingeringCleanUp.active = true;
    std::atomic<long> hashed{0};
    for (int thread = 0; thread < 4; ++thread) {
        std::thread([&hashed] {
            for (;;) {
                sessionIdentifier(SourceKind::claudeCode, "0b7c6a2e-5d1f-4c8e-9a3b-2f6d8e1c4a7b");
                ++hashed;
            }
        }).detach();
    }
    while (hashed.load() < 1000) {
        std::this_thread::yield();
    }
    std::exit(1);
}

TEST(ExitGuardDeathTest, AnExitWhileImportThreadsHashEndsWithStatusOneAndNoCrash) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Before the mend OpenSSL's clean-up freed its state under the hashing threads: SIGSEGV.
    EXPECT_EXIT(exitWhileImportThreadsHash(), ::testing::ExitedWithCode(1), Not(HasSubstr("clean-up ran")));
}

TEST(ExitGuardDeathTest, AfterTheGuardAnExitKeepsItsStatusAndItsCleanUp) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            { const ExitGuard stoppedInOrder; }
            lingeringCleanUp.active = true;
            std::exit(3);
        },
        ::testing::ExitedWithCode(3), HasSubstr("clean-up ran"));
}

}  // namespace
}  // namespace vellowstrand
