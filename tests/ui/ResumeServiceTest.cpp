/*
 * Drives ResumeService with a fake login shell and fake terminals, and checks what each resume
 * delivers, on which thread, and what is left running when the service closes early. A test hands
 * resume() a callback made by a Delivery and then pumps the Qt event loop until that Delivery has
 * its outcome. The fakes leave files in the fixture's temporary folder, and the tests read those
 * files to learn what really ran.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <thread>

#include "support/ProcessGroups.hpp"
#include "support/QtWait.hpp"
#include "ui/ErrorDescription.hpp"
#include "ui/Preferences.hpp"
#include "ui/ResumeService.hpp"
#include "ui/ResumeTestSupport.hpp"

namespace vellowstrand {
namespace {

using namespace std::chrono_literals;
using testing::FakeTerminalPath;
using testing::ScopedEnvironment;
using testing::fakeTools;
using testing::processEventsUntil;

// What a resume delivered, and on which thread.
struct Delivery {
    // Empty until the callback runs. A failed resume fills it too, so arrival and success are
    // separate questions.
    std::optional<Outcome<void>> outcome;
    std::thread::id thread;

    // The callback captures this, so the Delivery must stay in place while a resume it was given
    // to can still finish.
    ResumeService::Done receiver() {
        return [this](Outcome<void> delivered) {
            outcome = std::move(delivered);
            thread = std::this_thread::get_id();
        };
    }
    bool arrived() const { return outcome.has_value(); }
};

class ResumeServiceTest : public ::testing::Test {
protected:
    // Declared first because the initialisers below build their paths from it. Members are
    // destroyed in reverse order, so it also outlasts them.
    testing::TemporaryDirectory folder;
    Preferences preferences{QString::fromStdString((folder / "Vellowstrand.conf").string())};
    ScopedEnvironment shell{"SHELL", (fakeTools / "fake-shell").c_str()};
    ScopedEnvironment shellPath{"FAKE_SHELL_PATH", fakeTools.c_str()};
    // The fake terminal writes its working directory and arguments here, so if this file is
    // missing, no terminal was opened.
    ScopedEnvironment terminalRecord{"FAKE_TERMINAL_RECORD", (folder / "terminal").c_str()};
    ScopedEnvironment noGemini{"VELLOWSTRAND_GEMINI_PATH", nullptr};
    // PATH now holds the fake terminals alone, so gemini cannot be found there. The time-out
    // message checked further down depends on that.
    FakeTerminalPath terminals{"xterm"};
    const ResumeSpec spec{"/", "gemini", {"--resume", "abc"}};
};

TEST_F(ResumeServiceTest, ResumesOnItsWorkerAndDeliversOnTheUIThreadWhileReportingTheLaunch) {
    ResumeService service(preferences, {});
    QSignalSpy launching(&service, &ResumeService::isLaunchingChanged);
    Delivery first;
    Delivery second;
    service.resume(spec, first.receiver());
    // The second resume is asked for before the event loop has run, so both are outstanding when
    // isLaunching() is read.
    service.resume(spec, second.receiver());
    EXPECT_TRUE(service.isLaunching());
    ASSERT_TRUE(processEventsUntil([&] { return first.arrived(); }));
    EXPECT_TRUE(first.outcome->hasValue());
    EXPECT_EQ(first.thread, std::this_thread::get_id());
    ASSERT_TRUE(processEventsUntil([&] { return second.arrived(); }));
    EXPECT_FALSE(service.isLaunching());
    // Once on at the first call, once off after the last outcome.
    ASSERT_EQ(launching.count(), 2);
    EXPECT_EQ(launching.at(0).at(0).toBool(), true);
    EXPECT_EQ(launching.at(1).at(0).toBool(), false);
    // Field 0 is the working directory, so field 1 is the first argument: xterm's option for the
    // command that follows.
    EXPECT_EQ(testing::readNulSeparated(folder / "terminal").at(1), "-e");
}

TEST_F(ResumeServiceTest, EachResumeTakesTheStoredTerminalAndFailuresArriveAsTheOutcome) {
    ResumeService service(preferences, {});
    // The terminal is installed and stored after the service was built, so the service has to read
    // both at the time of the resume.
    terminals.add("ghostty");
    preferences.setResumeTerminal(QStringLiteral("ghostty"));
    Delivery ghostty;
    service.resume(spec, ghostty.receiver());
    ASSERT_TRUE(processEventsUntil([&] { return ghostty.arrived(); }));
    EXPECT_EQ(testing::readNulSeparated(folder / "terminal").at(1), "-e");

    // With the stored terminal gone the choice falls back, and with xterm gone too the fallback
    // has nothing to start. The error therefore speaks of Terminal, not of Ghostty.
    std::filesystem::remove(terminals.path("ghostty"));
    std::filesystem::remove(terminals.path("xterm"));
    Delivery none;
    service.resume(spec, none.receiver());
    ASSERT_TRUE(processEventsUntil([&] { return none.arrived(); }));
    ASSERT_FALSE(none.outcome->hasValue());
    EXPECT_EQ(describeError(none.outcome->error()), "Terminal is not installed on this computer (looked for x-terminal-emulator, gnome-terminal, konsole, xfce4-terminal and xterm on PATH).");
}

TEST_F(ResumeServiceTest, TheUIThreadRunsOnWhileALookupHangsUntilItsBound) {
    ScopedEnvironment hang("FAKE_SHELL_HANG", (folder / "shell-pid").c_str());
    // The bound leaves time to look at the service while the shell still hangs, and then lets the
    // same test wait for the failure.
    ResumeService service(preferences, {.lookupTimeout = 3s});
    Delivery delivery;
    service.resume(spec, delivery.receiver());
    ASSERT_TRUE(processEventsUntil([&] { return std::filesystem::exists(folder / "shell-pid"); }));
    // The file can exist before the number is in it, and std::stoi throws on an empty string, so
    // this waits for the contents as well.
    ASSERT_TRUE(processEventsUntil([&] { return !testing::readFile(folder / "shell-pid").empty(); }));
    const pid_t group = std::stoi(testing::readFile(folder / "shell-pid"));
    EXPECT_TRUE(testing::processGroupIsRunning(group));
    EXPECT_TRUE(service.isLaunching());
    // Holds as long as the checks above finish within the three seconds of the bound.
    EXPECT_FALSE(delivery.arrived());

    ASSERT_TRUE(processEventsUntil([&] { return delivery.arrived(); }));
    ASSERT_FALSE(delivery.outcome->hasValue());
    EXPECT_EQ(describeError(delivery.outcome->error()),
              "Your login shell " + (fakeTools / "fake-shell").string() +
                  " could not run a command (it did not answer in time), and no gemini executable was found on "
                  "this application's PATH");
    // Reporting the failure is not enough: the hanging shell's process group has to end as well.
    EXPECT_TRUE(testing::processGroupEnds(group));
}

// Quitting while the login shell is still looking the tool up: the service ends at once, stops the
// shell and opens no terminal. The lookup's bound is far beyond any test's time-out.
TEST_F(ResumeServiceTest, ClosingDuringASlowLookupEndsItAndOpensNoTerminal) {
    ScopedEnvironment hang("FAKE_SHELL_HANG", (folder / "shell-pid").c_str());
    // Declared outside the block so that it outlives the service. A late callback would then write
    // to a live object and be noticed below.
    Delivery delivery;
    pid_t group = 0;
    {
        ResumeService service(preferences, {.lookupTimeout = std::chrono::hours(1)});
        service.resume(spec, delivery.receiver());
        ASSERT_TRUE(processEventsUntil([&] { return !testing::readFile(folder / "shell-pid").empty(); }));
        group = std::stoi(testing::readFile(folder / "shell-pid"));
        EXPECT_TRUE(testing::processGroupIsRunning(group));
    }
    EXPECT_TRUE(testing::processGroupEnds(group));
    // Runs what is already queued for this thread, so that an outcome posted before the close
    // would show up in the next check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(delivery.arrived()) << "an outcome reached a service that is gone";
    EXPECT_FALSE(std::filesystem::exists(folder / "terminal")) << "a terminal opened after the close";
}

}  // namespace
}  // namespace vellowstrand
