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

std::filesystem::path writeScript(const std::filesystem::path& path, const std::string& body) {
    testing::writeFile(path, "#!/bin/sh\n" + body + "\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

class LoginShellTest : public ::testing::Test {
protected:
    TemporaryDirectory folder;
    ScopedEnvironment shell{"SHELL", (fakeTools / "fake-shell").c_str()};
    ScopedEnvironment searchPath{"FAKE_SHELL_PATH", fakeTools.c_str()};
    ScopedEnvironment record{"FAKE_SHELL_RECORD", (folder / "shell-arguments").c_str()};
    ScopedEnvironment noOverride{"VELLOWSTRAND_GEMINI_PATH", nullptr};
};

TEST_F(LoginShellTest, AsksTheLoginShellAndTakesTheLastLineAfterStartUpNoise) {
    ScopedEnvironment banner("FAKE_SHELL_BANNER", "Welcome back!\n/usr/bin/env\n");
    EXPECT_EQ(LoginShell::commandPath("gemini"), fakeTools / "gemini");
    EXPECT_EQ(testing::readFile(folder / "shell-arguments"), "-lic\ncommand -v -- gemini\n");
}

TEST_F(LoginShellTest, AnswersThatAreNotAnExecutableAbsolutePathMeanNotFound) {
    const auto plainFile = folder / "plain";
    testing::writeFile(plainFile, "");
    const std::string tool = (fakeTools / "gemini").string();
    struct Case {
        std::string name;
        std::string body;
    };
    const Case cases[] = {
        {"relative", "echo gemini"},
        {"trailing space", "echo '" + tool + " '"},
        {"carriage return", "printf '%s\\r\\n' '" + tool + "'"},
        {"non-zero status", "echo '" + tool + "'; exit 1"},
        {"directory", "echo '" + fakeTools.string() + "'"},
        {"not executable", "echo '" + plainFile.string() + "'"},
        {"ill-formed UTF-8", "printf '\\377\\n%s\\n' '" + tool + "'"},
        {"no output", "exit 0"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto shellPath = writeScript(folder / "shell", testCase.body);
        ScopedEnvironment scriptShell("SHELL", shellPath.c_str());
        EXPECT_EQ(LoginShell::commandPath("gemini"), std::nullopt);
    }
}

TEST_F(LoginShellTest, AShellThatNeverFinishesIsKilledAndTheToolIsNotFound) {
    ScopedEnvironment hang("FAKE_SHELL_HANG", (folder / "shell-pid").c_str());
    EXPECT_EQ(LoginShell::commandPath("gemini", 500ms), std::nullopt);
    const pid_t group = std::stoi(testing::readFile(folder / "shell-pid"));
    EXPECT_TRUE(testing::processGroupEnds(group));
}

TEST_F(LoginShellTest, AShellThatCannotStartIsAnError) {
    ScopedEnvironment missingShell("SHELL", (folder / "missing-shell").c_str());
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
    EXPECT_FALSE(std::filesystem::exists(folder / "shell-arguments"));
}

TEST(LoginShellPathTest, UsesAnAbsoluteShellVariableElseThePasswordDatabaseElseBinSh) {
    const passwd* entry = getpwuid(getuid());
    const std::string fallback =
        entry != nullptr && entry->pw_shell != nullptr && entry->pw_shell[0] == '/' ? entry->pw_shell : "/bin/sh";
    {
        ScopedEnvironment shell("SHELL", "/usr/bin/fish");
        EXPECT_EQ(loginShellPath(), "/usr/bin/fish");
    }
    for (const char* value : {"zsh", "", static_cast<const char*>(nullptr)}) {
        ScopedEnvironment shell("SHELL", value);
        EXPECT_EQ(loginShellPath(), fallback);
    }
}

}  // namespace
}  // namespace vellowstrand
