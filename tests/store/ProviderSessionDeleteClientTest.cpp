/*
 * Runs the session delete client against small fake command-line tools and checks what they were
 * called with, or which error came back. Environment variables tell the client where each tool is
 * and tell the fakes how to behave: where to record a call, what to print, which status to end
 * with, whether to hang. A test sets such variables for one scope, calls the client, then reads
 * the record file or the caught error. The fixture owns the temporary folder, the default
 * variables and the client, and checks after each test that no delete files stay behind in the
 * temporary directory.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <string>
#include <system_error>

#include "platform/Paths.hpp"
#include "store/ProviderSessionDeleteClient.hpp"
#include "store/SessionIdentifier.hpp"
#include "support/ProcessGroups.hpp"
#include "support/TestSupport.hpp"

namespace vellowstrand {
namespace {

using namespace std::chrono_literals;
using testing::ScopedEnvironment;
using testing::TemporaryDirectory;
using Kind = ProviderDeleteError::Kind;

const std::filesystem::path fakeTools = testing::fixturesDirectory() / "fake-tools";
// Mixed-case hex digits show that a Codex id is accepted in either case and reaches the tool
// exactly as given, not folded to lower case.
const std::string codexID = "0198c3f2-7a41-4b2e-9d0f-AbCdEf012345";

// A deadline that a busy machine never reaches; the time-out test sets a short one.
ProviderDeleteLimits shortLimits() {
    // The kill grace is not set here and keeps its default. The output limit of 65,536 bytes lies
    // well above the longest output a failure test prints (about 7,000 bytes), so only the
    // flooding tool reaches it.
    ProviderDeleteLimits limits;
    limits.deadline = 20s;
    limits.outputLimit = 64 * 1024;
    limits.pollInterval = 10ms;
    limits.shellLookupTimeout = 2s;
    return limits;
}

// Looks only at the top level of the temporary directory. Searching backwards from position 0 can
// match at the start of the name alone, so this is a prefix test.
bool leavesDeleteFiles() {
    for (const auto& entry : std::filesystem::directory_iterator(temporaryDirectory())) {
        if (entry.path().filename().string().rfind("Vellowstrand-Delete-", 0) == 0) {
            return true;
        }
    }
    return false;
}

class ProviderSessionDeleteClientTest : public ::testing::Test {
protected:
    // Runs after successful, refused, failed and timed-out deletes alike, so each way out of the
    // client has to remove its own files.
    void TearDown() override { EXPECT_FALSE(leavesDeleteFiles()); }

    // The error of a delete that must fail; Kind::unsupported with a note when it succeeds.
    ProviderDeleteError failure(SourceKind source, const std::string& id, const std::optional<std::string>& directory) {
        // Only the client's own error type is caught. Anything else, such as a std::system_error,
        // leaves this helper and fails the test, which is why the test of a tool that cannot start
        // does not use it.
        try {
            client.deleteSession(source, id, directory);
        } catch (const ProviderDeleteError& error) {
            return error;
        }
        // A fatal FAIL() would need a function returning void, so the failure is noted here and a
        // placeholder error is returned.
        ADD_FAILURE() << "the delete succeeded";
        return ProviderDeleteError::unsupported();
    }

    std::string recorded() const {
        // No record file means that no tool has run, so an empty string is the proof that a
        // request was refused beforehand.
        return std::filesystem::exists(folder / "record") ? testing::readFile(folder / "record") : "";
    }

    // Members are initialised in this order: the folder has to exist before the paths built from
    // it, and the variables are set before the client is made.
    TemporaryDirectory folder;
    std::string project = (folder / "project").string();
    ScopedEnvironment codex{"VELLOWSTRAND_CODEX_PATH", (fakeTools / "codex").c_str()};
    ScopedEnvironment gemini{"VELLOWSTRAND_GEMINI_PATH", (fakeTools / "gemini").c_str()};
    ScopedEnvironment opencode{"VELLOWSTRAND_OPENCODE_PATH", (fakeTools / "opencode").c_str()};
    ScopedEnvironment record{"FAKE_AGENT_RECORD", (folder / "record").c_str()};
    ScopedEnvironment pidFile{"FAKE_AGENT_PID_FILE", (folder / "pid").c_str()};
    // The empty table names no executables, so the tools are found through the variables above. It
    // is not const because the time-out test replaces it with one that has other limits.
    ProviderSessionDeleteClient client{{}, shortLimits()};

    // Only the project folder itself is made. Tests use a child of it named "gone" as a directory
    // that does not exist.
    void SetUp() override { std::filesystem::create_directories(project); }
};

TEST_F(ProviderSessionDeleteClientTest, RunsEachAgentsDeleteCommandWithTheIdAsOneArgument) {
    struct Case {
        SourceKind source;
        std::string id;
        std::optional<std::string> directory;
        std::string expected;  // tool, working directory, arguments
    };
    // Codex can delete without the project directory: when it is absent or no longer exists, the
    // tool runs in the directory of the test process instead. Gemini and OpenCode have no such
    // fallback, as a later test shows.
    const auto own = std::filesystem::current_path().string();
    const Case cases[] = {
        {SourceKind::codex, codexID, project, "codex\n" + project + "\ndelete\n" + codexID + "\n--force\n"},
        {SourceKind::codex, codexID, std::nullopt, "codex\n" + own + "\ndelete\n" + codexID + "\n--force\n"},
        {SourceKind::codex, codexID, project + "/gone", "codex\n" + own + "\ndelete\n" + codexID + "\n--force\n"},
        {SourceKind::geminiCLI, "a1.b_c-d", project, "gemini\n" + project + "\n--delete-session\na1.b_c-d\n"},
        {SourceKind::openCode, "ses_\xC3\xA9t\xC3\xA9", project,
         "opencode\n" + project + "\nsession\ndelete\nses_\xC3\xA9t\xC3\xA9\n"},
    };
    // The record is compared as a whole and is not removed between cases, so each run has to
    // replace what the previous one wrote. One line per argument also shows that the id was
    // neither split nor joined with its neighbours.
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.expected);
        EXPECT_NO_THROW(client.deleteSession(testCase.source, testCase.id, testCase.directory));
        EXPECT_EQ(recorded(), testCase.expected);
    }
}

TEST_F(ProviderSessionDeleteClientTest, AnExecutableTableEntryIsUsedWithoutLookingTheToolUp) {
    ScopedEnvironment noOverride("VELLOWSTRAND_GEMINI_PATH", nullptr);
    ScopedEnvironment noShell("SHELL", (folder / "missing-shell").c_str());
    // The table deliberately gives Gemini the OpenCode fake. The record then starts with
    // "opencode" but carries Gemini's arguments, which shows that the table chose the program
    // while the source chose the command line. With no override and a shell that does not exist, a
    // lookup could not have found it.
    const ProviderSessionDeleteClient withTable({{SourceKind::geminiCLI, fakeTools / "opencode"}}, shortLimits());
    withTable.deleteSession(SourceKind::geminiCLI, "abc", project);
    EXPECT_EQ(recorded(), "opencode\n" + project + "\n--delete-session\nabc\n");
}

TEST_F(ProviderSessionDeleteClientTest, RefusesUnsafeIdsAndUnsupportedSourcesBeforeStartingAnything) {
    struct Case {
        SourceKind source;
        std::string id;
        Kind kind;
    };
    // Codex ids must have the UUID form: one extra digit, an underscore for a hyphen or a "g"
    // among the hex digits is enough to refuse them. For the others, 257 characters is one too
    // many. "--help", "-x" and ".." consist of permitted characters but are refused for their
    // shape, since a leading hyphen would make the tool read the id as an option. The last three
    // have acceptable ids, so there it is the source that is refused.
    const Case cases[] = {
        {SourceKind::codex, "not-a-uuid", Kind::invalidSessionID},
        {SourceKind::codex, codexID + "0", Kind::invalidSessionID},
        {SourceKind::codex, "0198c3f2_7a41-4b2e-9d0f-abcdef012345", Kind::invalidSessionID},
        {SourceKind::codex, "0198c3f2-7a41-4b2e-9d0f-abcdef01234g", Kind::invalidSessionID},
        {SourceKind::geminiCLI, "", Kind::invalidSessionID},
        {SourceKind::geminiCLI, std::string(257, 'a'), Kind::invalidSessionID},
        {SourceKind::geminiCLI, "a b", Kind::invalidSessionID},
        {SourceKind::geminiCLI, "../x", Kind::invalidSessionID},
        {SourceKind::geminiCLI, "--help", Kind::invalidSessionID},
        {SourceKind::geminiCLI, "-x", Kind::invalidSessionID},
        {SourceKind::openCode, "..", Kind::invalidSessionID},
        {SourceKind::openCode, "a;rm", Kind::invalidSessionID},
        {SourceKind::openCode, "a\nb", Kind::invalidSessionID},
        {SourceKind::openCode, "$HOME", Kind::invalidSessionID},
        {SourceKind::openCode, "a\xFF", Kind::invalidSessionID},
        {SourceKind::claudeCode, codexID, Kind::unsupported},
        {SourceKind::chatgptWeb, "abc", Kind::unsupported},
        {SourceKind::cursorAgent, "abc", Kind::unsupported},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.id);
        const auto error = failure(testCase.source, testCase.id, project);
        EXPECT_EQ(error.kind(), testCase.kind);
    }
    // Checked once after the loop: a single tool started by any of the cases would have left a
    // record.
    EXPECT_EQ(recorded(), "");
    EXPECT_EQ(ProviderDeleteError::invalidSessionID().description(), "The provider returned an unsafe session identifier.");
    EXPECT_EQ(ProviderDeleteError::unsupported().description(), "This source does not support session deletion.");
}

TEST_F(ProviderSessionDeleteClientTest, SafeIdsMayHaveUpTo256CharactersOfAnyScript) {
    std::string longest;
    // The limit counts characters, not bytes: 256 letters of three bytes make 768 bytes and still
    // pass, while one more letter gives 257 characters and is refused below.
    for (int index = 0; index < 256; ++index) {
        longest += "\xE3\x81\x82";  // one Hiragana letter, three bytes
    }
    client.deleteSession(SourceKind::openCode, longest, project);
    EXPECT_EQ(recorded(), "opencode\n" + project + "\nsession\ndelete\n" + longest + "\n");
    EXPECT_EQ(failure(SourceKind::openCode, longest + "\xE3\x81\x82", project).kind(), Kind::invalidSessionID);
}

TEST_F(ProviderSessionDeleteClientTest, UnsafeIdentifierCharacters) {
    // Letters, combining marks and digits of other scripts pass, along with hyphen, underscore and
    // period. The empty string holds no unsafe character either, so the client has to refuse an
    // empty id by a separate check.
    for (const std::string safe : {"", "abc_DEF-123.x", "\xD0\xB4\xD0\xB0", "\xE4\xBC\x9A\xE8\xA9\xB1", "e\xCC\x81", "\xD9\xA3"}) {
        EXPECT_FALSE(containsUnsafeIdentifierCharacters(safe)) << safe;
    }
    // The last two are an invisible zero-width space and a two-byte UTF-8 sequence cut off after
    // its first byte. Ill-formed text counts as unsafe rather than being repaired.
    for (const std::string unsafe : {"a b", "a/b", "a;b", "a\nb", "a:b", "a$b", "a\xE2\x80\x8B", "a\xC3"}) {
        EXPECT_TRUE(containsUnsafeIdentifierCharacters(unsafe)) << unsafe;
    }
}

TEST_F(ProviderSessionDeleteClientTest, MissingWorkingDirectoryFailsGeminiAndOpenCodeAfterTheToolWasFound) {
    // Four ways to have no usable directory: none given, one that does not exist, a relative path,
    // and a path that names a regular file.
    const std::optional<std::string> directories[] = {std::nullopt, project + "/gone", "project",
                                                      (fakeTools / "gemini").string()};
    for (const auto source : {SourceKind::geminiCLI, SourceKind::openCode}) {
        for (const auto& directory : directories) {
            const auto error = failure(source, "abc", directory);
            EXPECT_EQ(error.kind(), Kind::missingWorkingDirectory);
            EXPECT_EQ(error.description(), "The original project directory is unavailable.");
        }
    }
    EXPECT_EQ(recorded(), "");

    // When the tool is missing too, its error wins.
    ScopedEnvironment noOverride("VELLOWSTRAND_GEMINI_PATH", nullptr);
    ScopedEnvironment shell("SHELL", (fakeTools / "fake-shell").c_str());
    // The test folder holds no tool, so the login shell finds nothing. The directory is missing as
    // well, and notInstalled shows that the tool is looked up before the directory is checked.
    ScopedEnvironment emptyPath("FAKE_SHELL_PATH", folder.path().c_str());
    EXPECT_EQ(failure(SourceKind::geminiCLI, "abc", project + "/gone").kind(), Kind::notInstalled);
}

TEST_F(ProviderSessionDeleteClientTest, ToolIsLookedUpInTheLoginShellWhenTheOverrideDoesNotCount) {
    // An override has to be an absolute path. A relative one is passed over, not reported as an
    // error, and the search goes on in the login shell.
    ScopedEnvironment relative("VELLOWSTRAND_GEMINI_PATH", "fake-tools/gemini");
    ScopedEnvironment shell("SHELL", (fakeTools / "fake-shell").c_str());
    {
        // The inner scope ends this setting before the same variable is pointed at a folder
        // without tools, so the second half differs from the first in the search path alone.
        ScopedEnvironment searchPath("FAKE_SHELL_PATH", fakeTools.c_str());
        client.deleteSession(SourceKind::geminiCLI, "abc", project);
        EXPECT_EQ(recorded(), "gemini\n" + project + "\n--delete-session\nabc\n");
    }
    ScopedEnvironment emptyPath("FAKE_SHELL_PATH", folder.path().c_str());
    const auto error = failure(SourceKind::geminiCLI, "abc", project);
    EXPECT_EQ(error.kind(), Kind::notInstalled);
    EXPECT_EQ(error.description(), "gemini is not installed or is unavailable in the login-shell PATH.");
}

TEST_F(ProviderSessionDeleteClientTest, NonZeroExitReportsStatusAndThePrintableEndOfTheOutput) {
    struct Case {
        std::string output;
        std::string status;
        std::string description;
    };
    const std::string prefix = "The provider delete command failed with status ";
    // Traces both cuts. The output has 7,052 bytes, and its last 4,096 still begin among the "a"s.
    // After the final newline is trimmed, the last 2,048 characters are kept: "END" and 2,045 of
    // the 2,046 "b"s.
    const std::string longOutput = std::string(5000, 'a') + "\xC3\xA9" + std::string(2046, 'b') + "END\n";
    std::string euros;  // 4,200 bytes: the last 4,096 begin inside a character
    for (int index = 0; index < 1400; ++index) {
        euros += "\xE2\x82\xAC";
    }
    // Output with nothing printable leaves the bare sentence ending in a period. Control and
    // invisible characters are dropped, but the "[31m" after an escape character is plain text and
    // stays. For the euro signs the cut falls at byte 104, two bytes into a character: the one
    // byte left over becomes a replacement character, followed by 4,095 / 3 = 1,365 whole signs.
    const Case cases[] = {
        {"", "1", prefix + "1."},
        {" \n\t\x01\n", "1", prefix + "1."},
        {"Error: session \x1B[31mnot\x07 found\xE2\x80\x8B\r\n\n", "2",
         prefix + "2:\nError: session [31mnot found"},
        {longOutput, "1", prefix + "1:\n" + std::string(2045, 'b') + "END"},
        {euros, "1", prefix + "1:\n\xEF\xBF\xBD" + euros.substr(4200 - 3 * 1365)},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.description);
        ScopedEnvironment output("FAKE_AGENT_OUTPUT", testCase.output.c_str());
        ScopedEnvironment status("FAKE_AGENT_STATUS", testCase.status.c_str());
        const auto error = failure(SourceKind::geminiCLI, "abc", project);
        EXPECT_EQ(error.kind(), Kind::commandFailed);
        EXPECT_EQ(error.status(), std::stoi(testCase.status));
        EXPECT_EQ(error.description(), testCase.description);
    }
}

TEST_F(ProviderSessionDeleteClientTest, AFailedDeleteStaysAFailureWhenChildSignalsAreIgnored) {
    // A launcher can pass an ignored SIGCHLD on through exec; the tool's status must still count.
    struct sigaction ignored {};
    ignored.sa_handler = SIG_IGN;
    // While SIGCHLD is ignored, the system discards the status of an ended child and waitpid fails
    // with ECHILD. A client that took this for success would hide the failed delete. The status 3
    // can only have come from the tool.
    const testing::ScopedSignalAction inherited(SIGCHLD, ignored);
    ScopedEnvironment status("FAKE_AGENT_STATUS", "3");
    const auto error = failure(SourceKind::openCode, "abc", project);
    EXPECT_EQ(error.kind(), Kind::commandFailed);
    EXPECT_EQ(error.status(), 3);
}

TEST_F(ProviderSessionDeleteClientTest, AToolKilledByASignalHasFailed) {
    ScopedEnvironment mode("FAKE_AGENT_MODE", "signal");
    const auto error = failure(SourceKind::codex, codexID, project);
    EXPECT_EQ(error.kind(), Kind::commandFailed);
    // The status of a killed tool is the bare signal number, 9 for SIGKILL, not the 137 that a
    // shell would report.
    EXPECT_EQ(error.description(), "The provider delete command failed with status 9.");
}

TEST_F(ProviderSessionDeleteClientTest, StopsACommandThatRunsTooLongOrWritesTooMuchAndLeavesNothingRunning) {
    struct Case {
        const char* mode;
        std::chrono::steady_clock::duration deadline;
        Kind kind;
        std::string description;
    };
    // Each case must reach its own limit first: the hanging tool gets a short deadline, while the
    // flooding one keeps the full 20 seconds so that the output limit ends it.
    const Case cases[] = {
        {"hang", 500ms, Kind::timedOut, "The provider delete command timed out."},
        {"flood", shortLimits().deadline, Kind::outputTooLarge, "The provider delete command produced too much output."},
    };
    // What the application's client allows when no test shortens it.
    const auto defaults = ProviderSessionDeleteClient().limits();
    EXPECT_EQ(defaults.deadline, 30s);
    EXPECT_EQ(defaults.outputLimit, 1'048'576u);
    EXPECT_EQ(defaults.pollInterval, 50ms);
    EXPECT_EQ(defaults.killGrace, 100ms);
    EXPECT_EQ(defaults.shellLookupTimeout, 10s);
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.mode);
        ScopedEnvironment mode("FAKE_AGENT_MODE", testCase.mode);
        // On a busy machine a short deadline may end the tool before it has even written its
        // process id; that try shows nothing of its group, and the next allows twice the time.
        for (auto deadline = testCase.deadline;; deadline *= 2) {
            // Without this, the process id of an earlier try or case could be read as that of the
            // tool just stopped.
            std::filesystem::remove(folder / "pid");
            auto limits = shortLimits();
            limits.deadline = deadline;
            client = ProviderSessionDeleteClient({}, limits);
            const auto error = failure(SourceKind::openCode, "abc", project);
            EXPECT_EQ(error.kind(), testCase.kind);
            EXPECT_EQ(error.description(), testCase.description);
            // The closing newline marks a completely written id. A partly written number could
            // name a different process.
            if (const auto pid = testing::readFile(folder / "pid"); pid.ends_with('\n')) {
                // The id is used as that of a process group, so the check also covers children the
                // tool may have started, not just the tool.
                EXPECT_TRUE(testing::processGroupEnds(std::stoi(pid)));
                break;
            }
            // Ends the doubling. Starting at 500 ms the tries go 1 s, 2 s and so on up to 64 s,
            // where a still missing id fails the test instead of looping on.
            ASSERT_LT(deadline, 60s) << "the tool never wrote its process id";
        }
    }
}

TEST_F(ProviderSessionDeleteClientTest, AToolThatCannotStartIsAPlatformError) {
    const auto notExecutable = folder / "tool";
    testing::writeFile(notExecutable, "#!/bin/sh\n");
    // The fixture's override for OpenCode still names a working fake. The exception therefore also
    // shows that the table entry comes first and is not exchanged for the override when it cannot
    // be run.
    const ProviderSessionDeleteClient withTable({{SourceKind::openCode, notExecutable}}, shortLimits());
    EXPECT_THROW(withTable.deleteSession(SourceKind::openCode, "abc", project), std::system_error);
}

}  // namespace
}  // namespace vellowstrand
