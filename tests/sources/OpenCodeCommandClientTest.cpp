/*
 * Runs OpenCodeCommandClient against a fake opencode program and checks the command lines, the
 * working directories, the returned bytes and the error for each way a run can go wrong. Each test
 * sets the fake's answers or failure modes first, then calls the client and compares the fake's
 * record of runs. Errors are caught by commandError, which hands them back as values so that kind
 * and text can both be checked. Several tests also make sure that no command files are left
 * behind, after failures as well as successes.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <system_error>

#include "sources/FakeOpenCode.hpp"
#include "sources/OpenCodeAdapter.hpp"
#include "sources/OpenCodeCommandError.hpp"

namespace vellowstrand {
namespace {

using testing::FakeOpenCode;
using testing::ScopedEnvironment;
using Kind = OpenCodeCommandError::Kind;

std::string currentDirectory() { return std::filesystem::current_path().string(); }

// Other exception types are not caught here and fail the test by themselves. If the call does not
// throw, a failure is recorded, and the error returned after it only satisfies the return type.
template <typename Call>
OpenCodeCommandError commandError(Call call) {
    try {
        call();
    } catch (const OpenCodeCommandError& error) {
        return error;
    }
    ADD_FAILURE() << "no OpenCodeCommandError";
    return OpenCodeCommandError::invalidJSON();
}

class OpenCodeCommandClientTest : public ::testing::Test {
protected:
    FakeOpenCode fake;
};

TEST_F(OpenCodeCommandClientTest, EachCommandRunsWithItsArgumentsInItsDirectory) {
    const auto project = fake.makeProject("alpha");
    fake.setProjects({{{"id", "p1"}, {"worktree", project.string()}}});
    fake.setSessions("alpha", {{{"id", "ses_1"}}});
    fake.setSessions("default", {{{"id", "ses_2"}}});
    // The line break and the byte 0xFF, which is not valid UTF-8, show that an export is passed
    // through as raw bytes, neither parsed nor re-encoded.
    const std::string exported = "{\"messages\":[]}\n\xFF raw bytes";
    fake.setExport("ses_1", exported);
    const auto client = fake.client();

    EXPECT_EQ(client.listProjects(), (std::vector<OpenCodeProjectDescriptor>{{"p1", project.string()}}));
    EXPECT_EQ(client.listSessions(project).at(0).directory, project.string());
    EXPECT_EQ(client.listSessions(std::nullopt).at(0).id, "ses_2");
    EXPECT_EQ(client.exportSession("ses_1", project.string()), exported);
    // A relative directory is not used. The command runs in the current directory, exactly as it
    // does when no directory is given.
    EXPECT_EQ(client.exportSession("ses_1", "relative/dir"), exported);
    EXPECT_EQ(client.exportSession("ses_1", std::nullopt), exported);

    const std::string here = currentDirectory();
    // Each record is the working directory, a tab and the arguments. The order matches the six
    // calls above, so a swapped or additional run shows up as well.
    EXPECT_EQ(fake.runs(), (std::vector<std::string>{
                               here + "\tdebug scrap",
                               project.string() + "\tsession list --format json",
                               here + "\tsession list --format json",
                               project.string() + "\texport ses_1",
                               here + "\texport ses_1",
                               here + "\texport ses_1",
                           }));
    EXPECT_TRUE(testing::leftoverCommandFiles().empty());
}

TEST_F(OpenCodeCommandClientTest, FailuresOfEveryCommandBecomeItsErrors) {
    const auto project = fake.makeProject("alpha");
    fake.setProjects(nlohmann::json::array());
    fake.setSessions("alpha", nlohmann::json::array());
    fake.setExport("ses_1", "{}");
    struct Command {
        std::string mode;
        // Takes the client as a parameter because each case builds its own, with limits that suit
        // the failure.
        std::function<void(const OpenCodeCommandClient&)> run;
    };
    const std::vector<Command> commands = {
        {"SCRAP", [](const auto& client) { client.listProjects(); }},
        {"LIST", [&](const auto& client) { client.listSessions(project); }},
        {"EXPORT", [&](const auto& client) { client.exportSession("ses_1", project.string()); }},
    };
    struct Case {
        std::string mode;
        Kind kind;
        std::string description;
        // Set for the two cases that can end only by timeout, so that they run under
        // impatientLimits() instead of the usual limits.
        bool impatient = false;
    };
    // Each failure is tried on each of the three commands, which makes 18 runs. The killed case
    // expects 9, the number of SIGKILL, reported in the same words as an exit status. Output of
    // 8193 bytes must be over the limit of all three commands under limits().
    const std::vector<Case> cases = {
        {"fail:2", Kind::commandFailed, "OpenCode command failed with status 2"},
        {"killed", Kind::commandFailed, "OpenCode command failed with status 9"},
        {"hang", Kind::timedOut, "OpenCode command timed out", true},
        {"stubborn", Kind::timedOut, "OpenCode command timed out", true},
        {"flood", Kind::outputTooLarge, "OpenCode command output exceeded the safety limit"},
        {"bytes:8193", Kind::outputTooLarge, "OpenCode command output exceeded the safety limit"},
    };
    for (const auto& command : commands) {
        for (const auto& testCase : cases) {
            SCOPED_TRACE(command.mode + " " + testCase.mode);
            fake.setMode(command.mode, testCase.mode);
            const auto client = fake.client(testCase.impatient ? FakeOpenCode::impatientLimits() : FakeOpenCode::limits());
            const auto error = commandError([&] { command.run(client); });
            EXPECT_EQ(error.kind(), testCase.kind);
            EXPECT_EQ(error.description(), testCase.description);
            // Checked inside the loop, so that files left by a timed-out or cut-off run are blamed
            // on the case that caused them.
            EXPECT_TRUE(testing::leftoverCommandFiles().empty());
            // A mode stays set until it is replaced, so it is cleared before the next case or
            // command.
            fake.setMode(command.mode, "");
        }
    }
}

TEST_F(OpenCodeCommandClientTest, OutputUpToTheLimitIsReturnedAndStandardErrorIsNotCounted) {
    // The application's client: listings 8 MiB in 30 seconds, an export 64 MiB in 60.
    const auto defaults = OpenCodeCommandClient(FakeOpenCode::executable()).limits();
    EXPECT_EQ(defaults.listingOutputBytes, 8'388'608u);
    EXPECT_EQ(defaults.listingTimeout, std::chrono::seconds(30));
    EXPECT_EQ(defaults.exportOutputBytes, 67'108'864u);
    EXPECT_EQ(defaults.exportTimeout, std::chrono::seconds(60));

    const auto client = fake.client();
    fake.setMode("SCRAP", "bytes:4096");
    // The limit is inclusive: 4096 bytes pass under a limit of 4096, and the same output fails
    // under 4095.
    EXPECT_EQ(client.run({"debug", "scrap"}, 4096, std::nullopt, std::chrono::seconds(20)), std::string(4096, 'x'));
    EXPECT_EQ(commandError([&] { client.run({"debug", "scrap"}, 4095, std::nullopt, std::chrono::seconds(20)); }).kind(),
              Kind::outputTooLarge);

    fake.setExport("ses_1", "{}");
    // The tool writes 100000 bytes to standard error, far more than the 8193 bytes of standard
    // output refused above, yet the export succeeds and returns only the two bytes of standard
    // output.
    fake.setMode("EXPORT", "stderr:100000");
    EXPECT_EQ(client.exportSession("ses_1", std::nullopt), "{}");
    EXPECT_TRUE(testing::leftoverCommandFiles().empty());
}

TEST_F(OpenCodeCommandClientTest, UnsafeSessionIdsAreRefusedBeforeAnythingRuns) {
    const auto client = fake.client();
    // Covers the empty id, one character too many, path and shell characters, a line break, a
    // leading dash that a command line would take for an option, the parent directory and a byte
    // outside ASCII.
    for (const std::string& id : {std::string(), std::string(257, 'a'), std::string("a/b"), std::string("a b"),
                                 std::string("$HOME"), std::string("a;b"), std::string("a\nb"), std::string("-rf"),
                                 std::string(".."), std::string("a\xFF")}) {
        const auto error = commandError([&] { client.exportSession(id, std::nullopt); });
        EXPECT_EQ(error.kind(), Kind::invalidSessionID) << id;
        EXPECT_EQ(error.description(), "OpenCode returned an invalid session identifier");
    }
    // The empty record shows that the check comes before the launch: none of these ids reached the
    // tool as an argument.
    EXPECT_TRUE(fake.runs().empty());

    // The longest id is handed to the tool, which knows no such session.
    const std::string longest(256, 'a');
    // With 256 characters the id passes the check, so the error is now the tool's own failure and
    // the run is recorded.
    EXPECT_EQ(commandError([&] { client.exportSession(longest, std::nullopt); }).kind(), Kind::commandFailed);
    EXPECT_EQ(fake.runs(), std::vector<std::string>{currentDirectory() + "\texport " + longest});
}

TEST_F(OpenCodeCommandClientTest, AWorkingDirectoryThatIsGoneFailsToLaunch) {
    fake.setExport("ses_1", "{}");
    // An absolute directory that does not exist is not replaced by the current one, unlike the
    // relative path above. The launch itself fails, and that surfaces as std::system_error, not as
    // OpenCodeCommandError.
    EXPECT_THROW(fake.client().exportSession("ses_1", (fake.folder() / "gone").string()), std::system_error);
    EXPECT_TRUE(fake.runs().empty());
    EXPECT_TRUE(testing::leftoverCommandFiles().empty());
}

TEST_F(OpenCodeCommandClientTest, TheToolIsFoundByItsOverrideOrByTheLoginShell) {
    const auto fakeTools = FakeOpenCode::executable().parent_path();
    // Points the lookup at a fake login shell, so the result depends on FAKE_SHELL_PATH and not on
    // what is installed on the machine running the test.
    ScopedEnvironment shell("SHELL", (fakeTools / "fake-shell").c_str());
    {
        ScopedEnvironment override("VELLOWSTRAND_OPENCODE_PATH", FakeOpenCode::executable().c_str());
        // The searched folder holds no tool, so the executable can only have come from the
        // override.
        ScopedEnvironment searchPath("FAKE_SHELL_PATH", fake.folder().c_str());
        EXPECT_EQ(OpenCodeCommandClient().executable(), FakeOpenCode::executable());
    }
    // This relative override is not accepted and stays set for the rest of the test. The next
    // block therefore finds the tool through the shell, and the last part finds nothing.
    ScopedEnvironment override("VELLOWSTRAND_OPENCODE_PATH", "fake-tools/opencode");
    {
        ScopedEnvironment searchPath("FAKE_SHELL_PATH", fakeTools.c_str());
        EXPECT_EQ(OpenCodeCommandClient().executable(), FakeOpenCode::executable());
    }
    ScopedEnvironment searchPath("FAKE_SHELL_PATH", fake.folder().c_str());
    // The lookup happens in the constructor, so building a client is enough to raise the error.
    const auto error = commandError([] { OpenCodeCommandClient client; });
    EXPECT_EQ(error.kind(), Kind::notInstalled);
    EXPECT_EQ(error.description(), "OpenCode is not installed or not available in the login-shell PATH");
    // Under the same conditions locate() reports the missing tool as an empty result instead of
    // throwing.
    EXPECT_FALSE(OpenCodeAdapter::locate());
}

}  // namespace
}  // namespace vellowstrand
