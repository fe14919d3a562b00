/*
 * Checks how LoginShell finds a tool: it runs the user's login shell, reads the search path the
 * shell prints after a marker line, and searches that path for the tool. locateTool puts an
 * override variable before this search. The fixture points SHELL at a fake shell steered by
 * environment variables, and some cases replace it with small scripts. Around that, the tests
 * cover the options for each shell, shells that hang or cannot start, and the choice of the shell
 * itself.
 */
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "platform/LoginShell.hpp"
#include "platform/Paths.hpp"
#include "support/ProcessGroups.hpp"
#include "support/TestSupport.hpp"

namespace vellowstrand {
namespace {

using namespace std::chrono_literals;
using testing::ScopedEnvironment;
using testing::TemporaryDirectory;

const std::filesystem::path fakeTools = testing::fixturesDirectory() / "fake-tools";

// Replaces any earlier script at the path and makes it executable, so that it can serve as SHELL.
std::filesystem::path writeScript(const std::filesystem::path& path, const std::string& body) {
    testing::writeFile(path, "#!/bin/sh\n" + body + "\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

class LoginShellTest : public ::testing::Test {
protected:
    // Declared first because members are initialised in order and record below builds its value
    // from this folder.
    TemporaryDirectory folder;
    ScopedEnvironment shell{"SHELL", (fakeTools / "fake-shell").c_str()};
    ScopedEnvironment searchPath{"FAKE_SHELL_PATH", fakeTools.c_str()};
    ScopedEnvironment record{"FAKE_SHELL_RECORD", (folder / "shell-arguments").c_str()};
    // An override set in the developer's own environment would otherwise decide what locateTool
    // returns.
    ScopedEnvironment noOverride{"VELLOWSTRAND_GEMINI_PATH", nullptr};
};

// printenv prints the values in the order named, one to a line: first the marker, then the search
// path.
constexpr const char* searchPathCommand = "/usr/bin/printenv VELLOWSTRAND_SEARCH_PATH_FOLLOWS PATH";

TEST_F(LoginShellTest, AsksTheLoginShellForItsSearchPathAndSearchesIt) {
    // The second banner line looks like an answer, an absolute path to a program, and must be
    // ignored because it comes before the marker.
    ScopedEnvironment banner("FAKE_SHELL_BANNER", "Welcome back!\n/usr/bin/env\n");
    EXPECT_EQ(LoginShell::commandPath("gemini"), fakeTools / "gemini");
    EXPECT_EQ(testing::readFile(folder / "shell-arguments"), std::string("-lic\n") + searchPathCommand + "\n");
    EXPECT_EQ(LoginShell::commandPath("bash"), std::nullopt) << "only the shell's own search path counts";
}

// What a shell prints around the answer, and shells that give none: each failure says why.
TEST_F(LoginShellTest, TheSearchPathIsTheLineAfterTheMarkerAndAFailedShellSaysWhy) {
    // Does in shell what the real command does: the marker's value on one line and the made-up
    // search path on the next.
    const std::string answer = R"(printf '%s\n%s\n' "$VELLOWSTRAND_SEARCH_PATH_FOLLOWS" "$FAKE")";
    struct Case {
        std::string name;
        std::string body;
        // An empty search path is an answer and differs from nullopt, which means the shell gave
        // none.
        std::optional<std::string> searchPath;
        std::string failure;
    };
    // The title ends without a line break, so the marker does not begin its line there and must
    // still be recognised. The answer has to be a complete line: /x without a line break after it
    // is refused. A complete answer does not count either if the shell then ends with status 1.
    const Case cases[] = {
        {"plain", answer, "/x/bin:/y", ""},
        {"a title before the marker, lines after",
         R"(printf '\033]0;title\007'; )" + answer + "; echo bye", "/x/bin:/y", ""},
        {"empty", R"(printf '%s\n\n' "$VELLOWSTRAND_SEARCH_PATH_FOLLOWS")", "", ""},
        {"non-zero status", answer + "; exit 1", std::nullopt, "ended with status 1"},
        {"killed", "kill -TERM $$", std::nullopt, "was ended by signal 15"},
        {"no marker", "echo /x/bin", std::nullopt, "did not print its search path"},
        {"no line after the marker", R"(printf '%s\n/x' "$VELLOWSTRAND_SEARCH_PATH_FOLLOWS")", std::nullopt,
         "did not print its search path"},
        {"ill-formed UTF-8", R"(printf '%s\n\377\n' "$VELLOWSTRAND_SEARCH_PATH_FOLLOWS")", std::nullopt,
         "did not print its search path"},
    };
    ScopedEnvironment value("FAKE", "/x/bin:/y");
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto shellPath = writeScript(folder / "shell", testCase.body);
        ScopedEnvironment scriptShell("SHELL", shellPath.c_str());
        const auto answered = LoginShell::searchPath();
        EXPECT_EQ(answered.shell, shellPath);
        EXPECT_EQ(answered.searchPath, testCase.searchPath);
        EXPECT_EQ(answered.failure, testCase.failure);
    }
}

TEST(LoginShellOptionsTest, EachShellGetsTheOptionsItTakes) {
    for (const char* shell : {"/bin/bash", "/usr/bin/zsh", "/bin/dash", "/usr/bin/fish", "/bin/ksh93", "/bin/mksh",
                              "/usr/bin/yash", "/bin/csh", "/usr/bin/xonsh"}) {
        EXPECT_EQ(LoginShell::commandOption(shell), "-lic") << shell;
        EXPECT_EQ(LoginShell::loginOption(shell), "-l") << shell;
    }
    // tcsh takes -l only as its sole option, so the command form has to do without it.
    EXPECT_EQ(LoginShell::commandOption("/usr/bin/tcsh"), "-ic");
    EXPECT_EQ(LoginShell::loginOption("/usr/bin/tcsh"), "-l");
    EXPECT_EQ(LoginShell::commandOption("/usr/bin/elvish"), "-c");
    // With no login option to give, the answer is nullopt rather than an empty string.
    EXPECT_EQ(LoginShell::loginOption("/usr/bin/elvish"), std::nullopt);
}

TEST_F(LoginShellTest, AShellThatNeverFinishesIsKilledAndTheToolIsNotFound) {
    ScopedEnvironment hang("FAKE_SHELL_HANG", (folder / "shell-pid").c_str());
    EXPECT_EQ(LoginShell::commandPath("gemini", 500ms), std::nullopt);
    // The hanging shell has written its process id here, and that id is taken as its process
    // group. stoi throws if the shell had not got that far within the 500 ms.
    const pid_t group = std::stoi(testing::readFile(folder / "shell-pid"));
    // The whole group must be gone, so that no child of the shell lives on after the timeout.
    EXPECT_TRUE(testing::processGroupEnds(group));
}

TEST_F(LoginShellTest, AShellThatCannotStartIsAnError) {
    ScopedEnvironment missingShell("SHELL", (folder / "missing-shell").c_str());
    // Unlike a shell that hangs, which yields nullopt, one that cannot be started throws.
    EXPECT_THROW(LoginShell::commandPath("gemini"), std::system_error);
}

TEST_F(LoginShellTest, OverrideCountsOnlyAsAnAbsolutePathToAnExecutableFile) {
    const auto plainFile = folder / "plain";
    testing::writeFile(plainFile, "");
    const auto linkToTool = folder / "link";
    std::filesystem::create_symlink(fakeTools / "gemini", linkToTool);
    struct Case {
        std::string value;
        std::filesystem::path expected;
    };
    // The first two overrides are used as given, and the link is returned itself, not its target.
    // The others are a relative path, a missing file, a file without execute permission and a
    // directory; each is passed over, and the search finds the fake gemini.
    const Case cases[] = {
        {(fakeTools / "opencode").string(), fakeTools / "opencode"},
        {linkToTool.string(), linkToTool},
        {"tests/fixtures/fake-tools/opencode", fakeTools / "gemini"},
        {(folder / "missing").string(), fakeTools / "gemini"},
        {plainFile.string(), fakeTools / "gemini"},
        {fakeTools.string(), fakeTools / "gemini"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.value);
        ScopedEnvironment override("VELLOWSTRAND_GEMINI_PATH", testCase.value.c_str());
        EXPECT_EQ(LoginShell::locateTool("gemini"), testCase.expected);
    }
}

TEST_F(LoginShellTest, ToolNamesAreKeptToAPlainAlphabet) {
    EXPECT_EQ(LoginShell::overrideVariable("opencode"), "VELLOWSTRAND_OPENCODE_PATH");
    for (const std::string name : {"", "Gemini", "a b", "x;y", "-v", "$(id)"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(LoginShell::commandPath(name), std::invalid_argument);
        EXPECT_THROW(LoginShell::locateTool(name), std::invalid_argument);
    }
    // The fake shell records its arguments in this file, so its absence shows that the names were
    // refused before a shell was started.
    EXPECT_FALSE(std::filesystem::exists(folder / "shell-arguments"));
}

TEST(LoginShellPathTest, UsesAnAbsoluteShellVariableElseThePasswordDatabaseElseBinSh) {
    // The expected fallback depends on the account running the test, which may have no entry or no
    // absolute shell.
    const passwd* entry = getpwuid(getuid());
    const std::string fallback =
        entry != nullptr && entry->pw_shell != nullptr && entry->pw_shell[0] == '/' ? entry->pw_shell : "/bin/sh";
    {
        ScopedEnvironment shell("SHELL", "/usr/bin/fish");
        EXPECT_EQ(loginShellPath(), "/usr/bin/fish");
    }
    // The cast gives all three elements one type, without which the list has no deducible element
    // type.
    for (const char* value : {"zsh", "", static_cast<const char*>(nullptr)}) {
        ScopedEnvironment shell("SHELL", value);
        EXPECT_EQ(loginShellPath(), fallback);
    }
}

}  // namespace
}  // namespace vellowstrand
