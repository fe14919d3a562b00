/*
 * Checks how one process becomes the running instance and how later launches reach it over a local
 * socket. A claim either makes the caller the listener or hands the reopen request to the existing
 * one and stores its reply. The listener answers from its thread's event loop, so the tests must
 * keep processing events while a later launch waits. The remaining tests cover the folder that
 * holds the socket, its permissions, a leftover socket file and requests that are not understood.
 */
#include <gtest/gtest.h>

#include <QLocalSocket>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <future>
#include <stdexcept>

#include "app/SingleInstance.hpp"
#include "support/QtWait.hpp"
#include "support/TestSupport.hpp"

namespace vellowstrand {
namespace {

using testing::processEventsUntil;
using testing::TemporaryDirectory;

// The user id is passed in, so the fallback path is predictable: id 1000 gives
// /tmp/vellowstrand-1000. An empty or relative value counts as unset, as a relative one would
// depend on the working directory.
TEST(SingleInstanceTest, TheSocketLivesInTheRuntimeFolderOrElseInAPrivateFolderOfTheUser) {
    struct Case {
        const char* name;
        const char* runtimeDirectory;
        std::filesystem::path expected;
    };
    const Case cases[] = {
        {"absolute runtime folder", "/run/user/1000", "/run/user/1000"},
        {"unset", nullptr, "/tmp/vellowstrand-1000"},
        {"empty", "", "/tmp/vellowstrand-1000"},
        {"relative, ignored", "run/user/1000", "/tmp/vellowstrand-1000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SingleInstance::socketFolder(c.runtimeDirectory, 1000), c.expected) << c.name;
    }
}

TEST(SingleInstanceTest, OnlyAFolderOfThisUserThatNobodyElseMayEnterIsUsed) {
    TemporaryDirectory root;
    const std::filesystem::path missing = root / "made";
    ensurePrivateFolder(missing);
    struct stat status {};
    // lstat looks at the entry itself and does not follow a link, so this proves that a real
    // folder was made.
    ASSERT_EQ(::lstat(missing.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    const std::filesystem::path open = root / "open";
    std::filesystem::create_directory(open);
    // Mode 0750: the group may list and enter the folder but not write to it, and that is already
    // enough for a refusal.
    std::filesystem::permissions(open, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                           std::filesystem::perms::group_exec);
    EXPECT_THROW(ensurePrivateFolder(open), std::runtime_error);

    const std::filesystem::path link = root / "link";
    // The link points to the folder accepted above, so the refusal can only be due to the link
    // itself.
    std::filesystem::create_directory_symlink(missing, link);
    EXPECT_THROW(ensurePrivateFolder(link), std::runtime_error);

    const std::filesystem::path file = root / "file";
    testing::writeFile(file, "");
    EXPECT_THROW(ensurePrivateFolder(file), std::runtime_error);
}

// A later launch blocks while it waits for the answer, so in one process it runs on its own thread
// while this one serves the running instance.
SingleInstance::Claim claimElsewhere(const std::filesystem::path& socket, std::string& reply) {
    // Capturing by reference works because the future is collected before this function returns,
    // which also makes the reply written by the other thread visible here.
    auto later = std::async(std::launch::async, [&] {
        // This callback runs only if the later launch becomes the listener itself and is asked to
        // reopen, so its text would stand out in a reply.
        SingleInstance launch(socket, [] { return std::string("unexpected"); });
        const SingleInstance::Claim claim = launch.claim();
        reply = launch.reply();
        return claim;
    });
    // Polling with a zero wait never blocks, which leaves this thread free to answer the
    // connection it is waiting on.
    EXPECT_TRUE(processEventsUntil(
        [&] { return later.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    return later.get();
}

// The running instance in a private runtime folder; it counts the reopen requests it answers.
class RunningInstance : public ::testing::Test {
protected:
    // Fatal in set-up, so no test body runs against an instance that is not listening.
    void SetUp() override { ASSERT_EQ(running_.claim(), SingleInstance::Claim::running); }

    // The order of these members matters. The path needs the folder, and the instance needs the
    // path and the counter its callback changes; in reverse, the instance is destroyed first,
    // while its folder still exists.
    TemporaryDirectory runtime_;
    const std::filesystem::path socket_ = runtime_ / "vellowstrand.socket";
    int answered_ = 0;
    SingleInstance running_{socket_, [this] {
                                ++answered_;
                                return std::string(SingleInstance::windowShownReply);
                            }};
};

TEST_F(RunningInstance, ALaterLaunchHandsReopenToTheRunningInstanceAndGetsItsAnswer) {

    // The second round shows that the listener goes on accepting after one request. The count must
    // be 1 and then 2, so a launch is answered exactly once.
    for (int launch = 1; launch <= 2; ++launch) {
        std::string reply;
        EXPECT_EQ(claimElsewhere(socket_, reply), SingleInstance::Claim::handedOver);
        EXPECT_EQ(reply, SingleInstance::windowShownReply);
        EXPECT_EQ(answered_, launch);
    }
}

TEST_F(RunningInstance, TheSocketIsReachableByThisUserOnly) {
    struct stat status {};
    ASSERT_EQ(::lstat(socket_.c_str(), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    // The mask 077 covers the group and other bits, none of which may be set; the owner's bits are
    // left open.
    EXPECT_EQ(status.st_mode & 077, 0u);
    EXPECT_EQ(status.st_uid, ::geteuid());
}

TEST(SingleInstanceTest, TheSocketOfAnInstanceThatDiedIsReplaced) {
    TemporaryDirectory runtime;
    const std::filesystem::path socket = runtime / "vellowstrand.socket";
    // A socket file nobody listens on any more, as a crash leaves it.
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed and one byte is held back, so the path stays terminated even at full
    // length.
    std::strncpy(address.sun_path, socket.c_str(), sizeof(address.sun_path) - 1);
    // Binding creates the socket file, and closing the descriptor does not remove it. There is no
    // call to listen, so a connection to it is refused.
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(stale);
    ASSERT_TRUE(std::filesystem::exists(socket));

    SingleInstance running(socket, [] { return std::string(SingleInstance::noWindowReply); });
    EXPECT_EQ(running.claim(), SingleInstance::Claim::running);
    std::string reply;
    // A claim alone would not prove the replacement works; a later launch has to get through the
    // new socket as well.
    EXPECT_EQ(claimElsewhere(socket, reply), SingleInstance::Claim::handedOver);
    EXPECT_EQ(reply, SingleInstance::noWindowReply);
}

TEST_F(RunningInstance, AnythingButReopenIsNotAnsweredAndTheConnectionIsClosed) {
    // One request is a complete line with the wrong word, the other is 200 bytes without a line
    // end, so the listener cannot simply wait for the line to finish.
    for (const QByteArray& request : {QByteArray("quit\n"), QByteArray(200, 'x')}) {
        QLocalSocket client;
        client.connectToServer(QString::fromStdString(socket_.string()));
        ASSERT_TRUE(client.waitForConnected(2000));
        client.write(request);
        client.flush();
        EXPECT_TRUE(processEventsUntil([&] { return client.state() == QLocalSocket::UnconnectedState; }))
            << request.toStdString();
        // Read after the disconnect, when anything sent before closing would already have arrived.
        EXPECT_EQ(client.readAll(), QByteArray());
    }
    EXPECT_EQ(answered_, 0);
}

TEST(SingleInstanceTest, AFolderOpenToOthersStopsTheClaim) {
    TemporaryDirectory root;
    const std::filesystem::path open = root / "open";
    std::filesystem::create_directory(open);
    std::filesystem::permissions(open, std::filesystem::perms::all);
    SingleInstance instance(open / "vellowstrand.socket", [] { return std::string(); });
    // Constructing the instance above touches nothing that fails; the folder is checked on
    // claiming, before a socket is created in it.
    EXPECT_THROW(instance.claim(), std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists(open / "vellowstrand.socket"));
}

}  // namespace
}  // namespace vellowstrand
