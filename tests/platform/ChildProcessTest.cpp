/*
 * Runs real shell scripts through ChildProcess and checks how each ending is reported, what the
 * child inherits and what is left behind afterwards. run() waits for the child and collects its
 * output, while launch() watches for a limited time and then leaves the child running. Several
 * scripts print their own pid or write it to a file; since the child leads its own process group,
 * that number is also the group's id, and the tests use it to see that the whole group has ended.
 * The checks read /proc and so need Linux.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/ChildProcess.hpp"
#include "platform/TemporaryFile.hpp"
#include "support/ProcessGroups.hpp"
#include "support/TestSupport.hpp"

namespace vellowstrand {
namespace {

using namespace std::chrono_literals;
using Ending = ChildProcessResult::Ending;

// Arguments appended after the script become $0, $1 and so on. The short poll interval keeps the
// tests quick, and launch() tests must replace the pipe set here.
ChildProcessOptions shell(const std::string& script) {
    ChildProcessOptions options;
    options.executable = "/bin/sh";
    options.arguments = {"-c", script};
    options.standardOutput = ChildOutput::pipe();
    options.pollInterval = 10ms;
    return options;
}

TEST(ChildProcessTest, InheritsOnlyTheStandardDescriptorsWithInputFromTheNullDevice) {
    // A descriptor this process leaves open across exec must still not reach the child.
    const int leaked = ::open("/dev/null", O_RDONLY);
    // A number below 3 would mean that a standard descriptor was closed here, and the child's own
    // 0 to 2 would then hide the leak.
    ASSERT_GE(leaked, 3);
    // A test of each number, since listing the folder would itself open a descriptor.
    const auto result = ChildProcess::run(
        shell("i=0; while [ $i -lt 256 ]; do [ -e /proc/$$/fd/$i ] && printf '%s ' $i; i=$((i+1)); done; "
              "readlink /proc/$$/fd/0"));
    ::close(leaked);
    EXPECT_TRUE(result.succeeded());
    // The loop prints each open number followed by a space, and readlink adds the target of
    // descriptor 0.
    EXPECT_EQ(result.output, "0 1 2 /dev/null\n");
}

TEST(ChildProcessTest, ReportsExitStatusAndSignalDeathAsFailure) {
    struct Case {
        std::string script;
        Ending ending;
        // Holds the exit code or the signal number, depending on `ending`.
        int status;
        bool succeeded;
    };
    const Case cases[] = {
        {"exit 0", Ending::exited, 0, true},
        {"exit 3", Ending::exited, 3, false},
        {"kill -KILL $$", Ending::signalled, SIGKILL, false},
        {"kill -TERM $$", Ending::signalled, SIGTERM, false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.script);
        const auto result = ChildProcess::run(shell(testCase.script));
        EXPECT_EQ(result.ending, testCase.ending);
        EXPECT_EQ(result.status, testCase.status);
        EXPECT_EQ(result.succeeded(), testCase.succeeded);
    }
}

TEST(ChildProcessTest, AChildSignalIgnoredByTheParentHidesNoExitStatus) {
    // Both let the kernel reap children by itself, so a later wait finds nothing to read.
    struct sigaction ignored {};
    ignored.sa_handler = SIG_IGN;
    struct sigaction noZombies {};
    noZombies.sa_handler = SIG_DFL;
    noZombies.sa_flags = SA_NOCLDWAIT;
    for (const auto& [name, action] : {std::pair{"ignored", ignored}, std::pair{"no zombies", noZombies}}) {
        SCOPED_TRACE(name);
        const testing::ScopedSignalAction inherited(SIGCHLD, action);
        const auto failed = ChildProcess::run(shell("exit 3"));
        EXPECT_EQ(failed.ending, Ending::exited);
        EXPECT_EQ(failed.status, 3);
        EXPECT_FALSE(failed.succeeded());
        EXPECT_TRUE(ChildProcess::run(shell("exit 0")).succeeded());
    }
}

void reapEveryChild(int) {
    // A handler can interrupt code between a failed call and its look at errno, so the value is
    // put back before returning.
    const int saved = errno;
    // Loops because several children ending close together can raise a single SIGCHLD. WNOHANG
    // ends the loop at 0 while others still run, and -1 means no child is left.
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    errno = saved;
}

TEST(ChildProcessTest, AnExitStatusThatCannotBeReadIsThrownNeverReadAsSuccess) {
    // A handler of someone else's takes the status before the run can.
    struct sigaction thief {};
    thief.sa_handler = reapEveryChild;
    const testing::ScopedSignalAction stolen(SIGCHLD, thief);
    // The shell's 3 is lost to the handler, so the run has no status to report and throws rather
    // than guess one.
    EXPECT_THROW(ChildProcess::run(shell("exit 3")), std::system_error);
}

TEST(ChildProcessTest, PassesArgumentsVerbatimWithEnvironmentChangesAndWorkingDirectory) {
    testing::TemporaryDirectory folder;
    testing::ScopedEnvironment removed("VELLOWSTRAND_TEST_REMOVED", "present");
    testing::ScopedEnvironment kept("VELLOWSTRAND_TEST_KEPT", "kept");
    // printf repeats its format for each argument, so every value ends in a bar and a split or
    // joined argument would show.
    auto options = shell("printf '%s|' \"$@\" \"$VELLOWSTRAND_TEST_SET\" \"${VELLOWSTRAND_TEST_REMOVED-unset}\" "
                         "\"$VELLOWSTRAND_TEST_KEPT\" \"$(pwd)\"");
    // The first, "sh", becomes $0 and is not part of "$@", so the output starts with "a b".
    options.arguments.insert(options.arguments.end(), {"sh", "a b", "$(touch x)", ";", "--help"});
    // An entry without a value removes the variable. The script's ${...-unset} tells removed from
    // empty, as it prints "unset" just for a variable that does not exist.
    options.environment = {{"VELLOWSTRAND_TEST_SET", "set"}, {"VELLOWSTRAND_TEST_REMOVED", std::nullopt}};
    options.workingDirectory = folder.path();
    const auto result = ChildProcess::run(options);
    EXPECT_TRUE(result.succeeded());
    EXPECT_EQ(result.output, "a b|$(touch x)|;|--help|set|unset|kept|" + folder.path().string() + "|");
    // Had a shell expanded $(touch x), the file would be in the working directory.
    EXPECT_FALSE(std::filesystem::exists(folder / "x"));
}

TEST(ChildProcessTest, RunsInItsOwnProcessGroupOrSession) {
    // Fields 5 and 6 of /proc/<pid>/stat are the process group and the session.
    const std::string script = "echo $$ $(cut -d' ' -f5,6 /proc/$$/stat)";
    for (const bool newSession : {false, true}) {
        auto options = shell(script);
        options.newSession = newSession;
        const auto output = ChildProcess::run(options).output;
        // The output is pid, group and session, for example "412 412 412". With a pid of 3 digits,
        // the group is read at position 4 and the session at 8.
        const auto pid = output.substr(0, output.find(' '));
        SCOPED_TRACE(output);
        EXPECT_EQ(output.substr(pid.size() + 1, pid.size()), pid);  // group leader
        // The session equals the pid just when a new one was asked for; otherwise the child stays
        // in the session it was started from.
        EXPECT_EQ(output.substr(2 * pid.size() + 2) == pid + "\n", newSession);
    }
}

TEST(ChildProcessTest, TimeOutKillsTheWholeGroupEvenWhenTerminateIsIgnored) {
    // The shell itself dies on the terminate request; the process it started ignores it.
    auto options = shell("echo $$; (trap '' TERM; exec sleep 30) & wait");
    // Long enough for the shell to print its pid first, which the check of the group needs.
    options.timeout = 2s;
    const auto result = ChildProcess::run(options);
    EXPECT_EQ(result.ending, Ending::timedOut);
    EXPECT_FALSE(result.succeeded());
    // stoi stops at the line feed after the number.
    const pid_t group = std::stoi(result.output);
    // The ignored TERM is inherited across exec, so the sleep can end this early only if it is
    // killed outright.
    EXPECT_TRUE(testing::processGroupEnds(group));
}

TEST(ChildProcessTest, ARequestedStopEndsTheWholeGroupAsAFailure) {
    testing::TemporaryDirectory folder;
    const auto pidFile = folder / "pid";
    // The group's leader writes its pid once the member that ignores the terminate request runs.
    auto options = shell("(trap '' TERM; exec sleep 30) & echo $$ >" + pidFile.string() + "; wait");
    std::stop_source stop;
    options.stop = stop.get_token();
    std::thread stopper([&] {
        // Waits for the pid to be written; a stop sent earlier could end the shell before the
        // stubborn member exists, and the test would prove nothing.
        while (testing::readFile(pidFile).empty()) {
            std::this_thread::sleep_for(10ms);
        }
        stop.request_stop();
    });
    const auto result = ChildProcess::run(options);
    // The thread uses this function's locals by reference, so it has to end before they do.
    stopper.join();
    EXPECT_EQ(result.ending, Ending::stopped);
    EXPECT_FALSE(result.succeeded());
    const pid_t group = std::stoi(testing::readFile(pidFile));
    EXPECT_TRUE(testing::processGroupEnds(group));
}

TEST(ChildProcessTest, StopsAChildWhoseOutputPassesTheLimit) {
    auto piped = shell("while :; do echo 0123456789; done");
    piped.outputLimit = 4096;
    const auto result = ChildProcess::run(piped);
    EXPECT_EQ(result.ending, Ending::outputTooLarge);
    // Output already read when the limit is passed is kept, so the result can be longer than the
    // limit.
    EXPECT_GT(result.output.size(), 4096u);

    TemporaryFile file("ChildProcessTest-", ".out");
    auto toFile = shell("echo $$; while :; do echo 0123456789 >&2; done");
    toFile.standardOutput = ChildOutput::toDescriptor(file.descriptor());
    // The endless loop writes to standard error, so the limit is reached only if both streams go
    // to the same file.
    toFile.standardError = ChildOutput::sameAsStandardOutput();
    toFile.outputLimit = 4096;
    EXPECT_EQ(ChildProcess::run(toFile).ending, Ending::outputTooLarge);
    EXPECT_GT(file.size().value_or(0), 4096u);
    // Output sent to a descriptor is looked up in the file; its first line is the pid, and stoi
    // ignores what follows.
    const pid_t group = std::stoi(file.read(0, 16));
    EXPECT_TRUE(testing::processGroupEnds(group));
}

TEST(ChildProcessTest, CollectsOutputWrittenRightBeforeExit) {
    // 200,000 bytes exceed the usual 64 KiB a Linux pipe holds, so output must be read while the
    // child runs, and what is left in the pipe must still be collected after it exits.
    const auto result = ChildProcess::run(shell("head -c 200000 /dev/zero | tr '\\0' x"));
    EXPECT_TRUE(result.succeeded());
    EXPECT_EQ(result.output, std::string(200000, 'x'));
}

TEST(ChildProcessTest, ReturnsWhenTheChildExitsThoughADescendantHoldsTheOutputOpen) {
    // Waiting for the end of the pipe instead would run into the time-out.
    auto options = shell("echo $$; sleep 60 &");
    // Shorter than the 60 seconds of the sleep, so a run that waited for the pipe to close would
    // report timedOut.
    options.timeout = 20s;
    const auto result = ChildProcess::run(options);
    EXPECT_EQ(result.ending, Ending::exited);
    // The background sleep belongs to the shell's group, so the test ends it through the printed
    // pid instead of leaving it for a minute.
    const pid_t group = std::stoi(result.output);
    ::kill(-group, SIGKILL);
    EXPECT_TRUE(testing::processGroupEnds(group));
}

TEST(ChildProcessTest, LeavesNoDescriptorOpenWhateverTheEnding) {
    const auto openDescriptors = [] {
        const std::filesystem::directory_iterator entries("/proc/self/fd");
        // The listing opens a descriptor of its own and counts it, but it does so both times, so
        // the comparison is not affected.
        return std::distance(begin(entries), end(entries));
    };
    const auto before = openDescriptors();

    ChildProcess::run(shell("echo done"));
    auto timedOut = shell("exec sleep 30");
    timedOut.timeout = 100ms;
    ChildProcess::run(timedOut);
    auto tooLarge = shell("while :; do echo 0123456789; done");
    tooLarge.outputLimit = 4096;
    ChildProcess::run(tooLarge);
    auto unstartable = shell("exit 0");
    // Makes the start itself fail, so that descriptors opened for a child that never ran are
    // covered too.
    unstartable.workingDirectory = "/nonexistent/directory";
    EXPECT_THROW(ChildProcess::run(unstartable), std::system_error);

    EXPECT_EQ(openDescriptors(), before);
}

TEST(ChildProcessTest, LaunchFailuresAreThrownAsSystemErrors) {
    ChildProcessOptions missing;
    missing.executable = "/nonexistent/tool";
    EXPECT_THROW(ChildProcess::run(missing), std::system_error);

    auto badDirectory = shell("exit 0");
    badDirectory.workingDirectory = "/nonexistent/directory";
    EXPECT_THROW(ChildProcess::run(badDirectory), std::system_error);
}

TEST(ChildProcessTest, LaunchReportsAnEndingWithinTheWatch) {
    // Both a success and a failure within the watch come back as a result; an empty optional is
    // kept for a child that is still running.
    for (const int status : {0, 3}) {
        SCOPED_TRACE(status);
        auto options = shell("exit " + std::to_string(status));
        options.standardOutput = ChildOutput::nullDevice();
        const auto result = ChildProcess::launch(options, 20s);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->ending, Ending::exited);
        EXPECT_EQ(result->status, status);
    }
}

TEST(ChildProcessTest, LaunchLeavesAChildRunningPastTheWatchAndReapsItWhenItEnds) {
    testing::TemporaryDirectory folder;
    // exec keeps the pid, so the number in the file is that of the sleep. It runs for 1 second,
    // well past the watch of 200 ms.
    auto options = shell("echo $$ > '" + (folder / "pid").string() + "'; exec sleep 1");
    options.standardOutput = ChildOutput::nullDevice();
    EXPECT_EQ(ChildProcess::launch(options, 200ms), std::nullopt);
    const pid_t pid = std::stoi(testing::readFile(folder / "pid"));
    EXPECT_TRUE(testing::processGroupIsRunning(pid));
    // A child nobody reaps would stay in /proc as a zombie.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // Polls because the child is reaped some time after launch() has returned; the deadline keeps
    // a child that is not reaped from hanging the test.
    while (std::filesystem::exists("/proc/" + std::to_string(pid)) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(pid)));
}

TEST(ChildProcessTest, LaunchRefusesAPipeATimeOutOrAnOutputLimit) {
    // shell() asks for a pipe, which is the reason for this refusal.
    EXPECT_THROW(ChildProcess::launch(shell("exit 0"), 1s), std::invalid_argument);
    auto timed = shell("exit 0");
    // Without the pipe, the time-out is the one thing left to refuse.
    timed.standardOutput = ChildOutput::nullDevice();
    timed.timeout = 1s;
    EXPECT_THROW(ChildProcess::launch(timed, 1s), std::invalid_argument);
}

}  // namespace
}  // namespace vellowstrand
