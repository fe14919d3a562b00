#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QProcess>

#include <csignal>
#include <filesystem>

#include "store/DatabaseManager.hpp"
#include "store/SQLiteFailure.hpp"
#include "support/FixtureHome.hpp"
#include "support/QtWait.hpp"
#include "support/TestSupport.hpp"

namespace vellowstrand {
namespace {

using testing::FixtureHome;
using testing::processEventsUntil;
using ::testing::HasSubstr;

// Two real processes on one fixture home and one private runtime folder.
class SecondLaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime_.path().string()));
    }

    void TearDown() override {
        if (first_.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(first_.processId()), SIGTERM);
            first_.waitForFinished(30000);
        }
    }

    void launch(QProcess& process) {
        process.setProcessEnvironment(environment_);
        process.start(QStringLiteral(VELLOWSTRAND_EXECUTABLE), {});
        ASSERT_TRUE(process.waitForStarted());
    }

    FixtureHome home_;
    testing::TemporaryDirectory runtime_;
    QProcessEnvironment environment_;
    QProcess first_;
};

TEST_F(SecondLaunchTest, ASecondLaunchEndsAtOnceAndTheFirstBringsItsMainWindowForward) {
    launch(first_);
    // Indexed sessions mean the launch has shown the main window and listens.
    ASSERT_TRUE(processEventsUntil([&] { return home_.storedSessions() == 4; }));
    ASSERT_TRUE(std::filesystem::exists(runtime_ / "vellowstrand.socket"));

    QProcess second;
    launch(second);
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    // The first instance's answer: it found its main window and brought it forward.
    EXPECT_EQ(QString::fromLocal8Bit(second.readAllStandardOutput()).trimmed(),
              QStringLiteral("Vellowstrand is already running; its window was brought forward."));
    EXPECT_EQ(first_.state(), QProcess::Running);

    // The first one still answers, and quits cleanly; its socket goes with it.
    ::kill(static_cast<pid_t>(first_.processId()), SIGTERM);
    ASSERT_TRUE(first_.waitForFinished(30000));
    EXPECT_EQ(first_.exitCode(), 0) << first_.readAllStandardError().toStdString();
    EXPECT_FALSE(std::filesystem::exists(runtime_ / "vellowstrand.socket"));
}

TEST_F(SecondLaunchTest, ALaunchAfterAKilledInstanceReplacesItsSocketAndRuns) {
    launch(first_);
    ASSERT_TRUE(processEventsUntil([&] { return std::filesystem::exists(runtime_ / "vellowstrand.socket"); }));
    first_.kill();
    ASSERT_TRUE(first_.waitForFinished(30000));
    ASSERT_TRUE(std::filesystem::exists(runtime_ / "vellowstrand.socket"));

    QProcess next;
    launch(next);
    // It does not hand over to the dead one: it runs, and indexes.
    EXPECT_TRUE(processEventsUntil([&] { return home_.storedSessions() == 4; }));
    EXPECT_EQ(next.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(next.processId()), SIGTERM);
    ASSERT_TRUE(next.waitForFinished(30000));
    EXPECT_EQ(next.exitCode(), 0) << next.readAllStandardError().toStdString();
}

// A desktop session and an ssh login have runtime folders of their own, so their launches never
// meet at the socket: the archive refuses the later one, with the reason, and the running one goes
// on undisturbed. This test process is the later one.
TEST_F(SecondLaunchTest, AnotherProcessIsRefusedTheArchiveOfARunningOneAndToldWhy) {
    launch(first_);
    ASSERT_TRUE(processEventsUntil([&] { return home_.storedSessions() == 4; }));
    try {
        DatabaseManager second(home_.databasePath());
        FAIL() << "a second process opened the archive for writing";
    } catch (const SQLiteFailure& failure) {
        EXPECT_THAT(failure.what(), HasSubstr("another Vellowstrand process is using it")) << failure.what();
    }
    EXPECT_EQ(first_.state(), QProcess::Running);

    ::kill(static_cast<pid_t>(first_.processId()), SIGTERM);
    ASSERT_TRUE(first_.waitForFinished(30000));
    EXPECT_EQ(first_.exitCode(), 0) << first_.readAllStandardError().toStdString();
    // The lock went with the process.
    const DatabaseManager later(home_.databasePath());
    EXPECT_EQ(home_.storedSessions(), 4);
}

}  // namespace
}  // namespace vellowstrand
