/*
 * Checks who closes a descriptor as FileDescriptor owners are moved, released and reset, and that
 * WakeEvent turns signals into readability. The tests keep the raw number and ask the kernel about
 * it, so they see the real state rather than what the owner reports.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>

#include <utility>

#include "platform/FileDescriptor.hpp"
#include "platform/WakeEvent.hpp"

namespace vellowstrand {
namespace {

// F_GETFD changes nothing and fails with -1 once the number is no longer open.
bool isOpenInProcess(int descriptor) { return fcntl(descriptor, F_GETFD) != -1; }

// The zero timeout makes poll report the present state without waiting.
bool isReadable(int descriptor) {
    pollfd entry{descriptor, POLLIN, 0};
    return poll(&entry, 1, 0) == 1 && (entry.revents & POLLIN) != 0;
}

// Each owner closes its descriptor once: a move hands it on, and the moved-from owner closes nothing.
TEST(FileDescriptorTest, TheLastOwnerClosesTheDescriptorOnce) {
    int raw = -1;
    {
        FileDescriptor first(open("/dev/null", O_RDONLY | O_CLOEXEC));
        raw = first.get();
        ASSERT_TRUE(first.isOpen());
        FileDescriptor second(std::move(first));
        EXPECT_FALSE(first.isOpen());
        FileDescriptor third;
        third = std::move(second);
        EXPECT_EQ(third.get(), raw);
        EXPECT_TRUE(isOpenInProcess(raw));
    }
    // Nothing may be opened between the end of the scope and this check, since the kernel could
    // hand out the same number again.
    EXPECT_FALSE(isOpenInProcess(raw));

    FileDescriptor failed(open("/nonexistent/file", O_RDONLY | O_CLOEXEC));
    EXPECT_FALSE(failed.isOpen());
    EXPECT_EQ(failed.get(), -1);
}

TEST(FileDescriptorTest, AReleasedDescriptorStaysOpenAndAResetOneCloses) {
    FileDescriptor owner(open("/dev/null", O_RDONLY | O_CLOEXEC));
    const int raw = owner.release();
    EXPECT_FALSE(owner.isOpen());
    EXPECT_TRUE(isOpenInProcess(raw));
    FileDescriptor again(raw);
    again.reset();
    EXPECT_FALSE(again.isOpen());
    EXPECT_FALSE(isOpenInProcess(raw));
}

TEST(WakeEventTest, SignalsAddUpUntilDrained) {
    const WakeEvent event;
    ASSERT_TRUE(event.isOpen());
    EXPECT_FALSE(isReadable(event.descriptor()));
    event.signal();
    event.signal();
    EXPECT_TRUE(isReadable(event.descriptor()));
    // One drain takes back both signals.
    event.drain();
    EXPECT_FALSE(isReadable(event.descriptor()));
}

}  // namespace
}  // namespace vellowstrand
