#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/ChildProcess.hpp"
#include "platform/Log.hpp"
#include "platform/Paths.hpp"
#include "platform/Utf8.hpp"
#include "support/ProcessGroups.hpp"
#include "support/QtWait.hpp"
#include "ui/ResumeError.hpp"
#include "ui/ResumeLauncher.hpp"
#include "ui/ResumeTestSupport.hpp"

namespace vellowstrand {
namespace {

using namespace std::chrono_literals;
using testing::FakeTerminalPath;
using testing::ScopedEnvironment;
using testing::fakeTools;

constexpr const char* claudeID = "0f8e2a57-1c3d-4b6e-9a21-5d7c8e9f0a1b";

std::filesystem::path writeScript(const std::filesystem::path& path, const std::string& body) {
    testing::writeFile(path, "#!/bin/sh\n" + body + "\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

// Whether another process writes the file; the cap only keeps a broken test from hanging.
bool fileFills(const std::filesystem::path& path) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (testing::readFile(path).empty()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// The child of a process, when it has one; a terminal emulator has one: the shell in its window.
std::optional<pid_t> childOf(pid_t parent) {
    std::optional<pid_t> child;
    testing::visitProcesses([&](const testing::ProcessStatus& status) {
        if (status.parent == parent && status.state != 'Z') child = status.process;
        return child.has_value();
    });
    return child;
}

// What a process runs now (after an exec, the new program) and where.
std::vector<std::string> commandLineOf(pid_t process) {
    return testing::readNulSeparated(std::filesystem::path("/proc") / std::to_string(process) / "cmdline");
}

std::filesystem::path workingDirectoryOf(pid_t process) {
    std::error_code error;
    return std::filesystem::read_symlink(std::filesystem::path("/proc") / std::to_string(process) / "cwd", error);
}

// A program of the machine itself, looked for in the usual folders (tests point PATH elsewhere).
std::optional<std::filesystem::path> systemProgram(const char* name) {
    const QString found = QStandardPaths::findExecutable(
        QString::fromLatin1(name), {QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
    return found.isEmpty() ? std::nullopt : std::optional(std::filesystem::path(found.toStdString()));
}

// The login shells users have that are installed here (scripts/setup installs them all).
std::vector<std::filesystem::path> loginShells() {
    std::vector<std::filesystem::path> shells;
    for (const char* name : {"bash", "zsh", "dash", "fish"}) {
        if (auto program = systemProgram(name)) {
            shells.push_back(std::move(*program));
        } else {
            std::cout << name << " is not installed: not tried\n";
        }
    }
    return shells;
}

// Every login shell Debian ships that is installed here (scripts/setup installs them all).
std::vector<std::filesystem::path> everyLoginShell() {
    std::vector<std::filesystem::path> shells;
    for (const char* name : {"bash", "zsh", "dash", "fish", "ksh93", "mksh", "yash", "tcsh", "bsd-csh", "elvish", "xonsh"}) {
        if (auto program = systemProgram(name)) {
            shells.push_back(std::move(*program));
        } else {
            std::cout << name << " is not installed: not tried\n";
        }
    }
    return shells;
}

// Folder names and words that one program or another between the application and the agent
// would read as code, split, rewrite or take for an option.
const std::string hostileWords[] = {
    "it's",
    "say \"hi\"",
    "x\\'\"; touch pwned; #",
    "trailing\\",
    "$(touch pwned)",
    "`touch pwned`",
    "$HOME and ${HOME}",
    "line\nbreak; touch pwned",
    "-rf",
    "-",
    "not \xff\xfe UTF-8",
    "\x1b]0;title\x07\x1b[2J\x01",
    "!! %% * ~ {a,b} ;",
};

// The fake agent's record of a run: its name, its folder and its arguments, a line each.
std::string agentRun(const std::string& tool, const std::filesystem::path& folder,
                        const std::vector<std::string>& arguments) {
    std::string record = tool + "\n" + folder.string() + "\n";
    for (const auto& argument : arguments) {
        record += argument + "\n";
    }
    return record;
}

// Whether the file comes to hold exactly `expected`; the cap only keeps a broken test from hanging.
bool fileBecomes(const std::filesystem::path& path, const std::string& expected) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (testing::readFile(path) != expected) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// No hostile word was run: nothing named "pwned" anywhere the commands could have stood.
void expectNothingRan(const std::vector<std::filesystem::path>& roots) {
    for (const auto& root : roots) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            EXPECT_NE(entry.path().filename(), "pwned") << "a word was run as a command: " << entry.path();
        }
    }
}

// The error a call threw, so a test can check its kind and text.
template <typename Call>
std::optional<ResumeError> resumeErrorOf(Call call) {
    try {
        call();
    } catch (const ResumeError& error) {
        return error;
    }
    return std::nullopt;
}

// The login shell is the fake one, which finds the fake agents; PATH holds fake terminals only.
class ResumeLauncherTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::setSink([this](const LogRecord& record) {
            if (record.category == "Resume") {
                const std::lock_guard lock(logMutex_);
                logs_.push_back((record.level == LogLevel::error ? "error: " : "") + record.message);
            }
        });
    }
    void TearDown() override { Log::setSink([](const LogRecord&) {}); }

    std::vector<std::string> logs() {
        const std::lock_guard lock(logMutex_);
        return logs_;
    }

    ResumeLauncher launcher(ResumeLauncher::Limits limits = {}) const { return ResumeLauncher(limits); }

    testing::TemporaryDirectory folder;
    testing::TemporaryDirectory emptyFolder;
    ScopedEnvironment shell{"SHELL", (fakeTools / "fake-shell").c_str()};
    ScopedEnvironment shellPath{"FAKE_SHELL_PATH", fakeTools.c_str()};
    ScopedEnvironment shellRecord{"FAKE_SHELL_RECORD", (folder / "shell-arguments").c_str()};
    ScopedEnvironment terminalRecord{"FAKE_TERMINAL_RECORD", (folder / "terminal").c_str()};
    ScopedEnvironment agentRecord{"FAKE_AGENT_RECORD", (folder / "agent").c_str()};
    ScopedEnvironment noClaude{"VELLOWSTRAND_CLAUDE_PATH", nullptr};
    ScopedEnvironment noCodex{"VELLOWSTRAND_CODEX_PATH", nullptr};
    ScopedEnvironment noGemini{"VELLOWSTRAND_GEMINI_PATH", nullptr};
    FakeTerminalPath terminals;

private:
    std::mutex logMutex_;
    std::vector<std::string> logs_;
};

TEST_F(ResumeLauncherTest, AnUsableOverrideWinsThoughTheLoginShellIsStillAsked) {
    const auto override = writeScript(folder / "my gemini", "exit 0");
    ScopedEnvironment gemini("VELLOWSTRAND_GEMINI_PATH", override.c_str());
    EXPECT_EQ(launcher().resolveExecutable("gemini"), override);
    EXPECT_EQ(testing::readFile(folder / "shell-arguments"),
              "-lic\n/usr/bin/printenv VELLOWSTRAND_SEARCH_PATH_FOLLOWS PATH\n");
}

TEST_F(ResumeLauncherTest, AnOverrideThatIsNoAbsoluteExecutableFileGivesWayToTheLoginShell) {
    const auto plainFile = folder / "plain";
    testing::writeFile(plainFile, "#!/bin/sh\n");
    for (const std::string& value : {std::string("tests/fixtures/fake-tools/gemini"), plainFile.string(),
                                     fakeTools.string(), (folder / "missing").string(), std::string()}) {
        SCOPED_TRACE(value);
        ScopedEnvironment gemini("VELLOWSTRAND_GEMINI_PATH", value.c_str());
        EXPECT_EQ(launcher().resolveExecutable("gemini"), fakeTools / "gemini");
    }
}

TEST_F(ResumeLauncherTest, NoUsableCandidateMeansNoWorkingExecutable) {
    ScopedEnvironment nothingOnShellPath("FAKE_SHELL_PATH", emptyFolder.path().c_str());
    auto error = resumeErrorOf([&] { launcher().resolveExecutable("gemini"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ResumeError::Kind::executableUnavailable);
    EXPECT_STREQ(error->what(), "No working gemini executable was found");

}

// A login shell that gives no search path is named with its failure, told apart from a missing
// tool; the tool is then looked for on this application's PATH, and when found the agent still
// runs there, straight from the runner, which says why, and the window goes on in /bin/sh.
TEST_F(ResumeLauncherTest, AFailedLoginShellIsNamedAndTheAgentRunsWithThisApplicationsPath) {
    terminals.add("xterm");
    const auto missing = folder / "missing-shell";
    struct Case {
        std::filesystem::path shell;
        std::string failure;
    };
    std::vector<Case> cases = {{missing, "could not be started: No such file or directory"},
                               {"/bin/false", "ended with status 1"}};
    if (const auto nologin = systemProgram("nologin")) {
        cases.push_back({*nologin, "ended with status 1"});
    }
    const auto project = folder / "project";
    std::filesystem::create_directories(project);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shell);
        ScopedEnvironment loginShell("SHELL", c.shell.c_str());
        const auto error = resumeErrorOf([&] { launcher().resume({project.string(), "claude", {"--resume", claudeID}}, std::nullopt); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), ResumeError::Kind::loginShellFailed);
        EXPECT_EQ(std::string(error->what()), "Your login shell " + c.shell.string() + " could not run a command (it " +
                                                  c.failure + "), and no claude executable was found on this "
                                                  "application's PATH");

        const std::string withTools = terminals.path("xterm").parent_path().string() + ":" + fakeTools.string();
        ScopedEnvironment applicationPath("PATH", withTools.c_str());
        launcher().resume({project.string(), "claude", {"--resume", claudeID}}, std::nullopt);
        EXPECT_TRUE(fileBecomes(folder / "agent", agentRun("claude", project, {"--resume", claudeID})));
        std::filesystem::remove(folder / "agent");
        const auto written = logs();
        EXPECT_NE(std::find(written.begin(), written.end(),
                            "error: login_shell_failed shell=" + c.shell.string() + " reason=" + c.failure),
                  written.end());
    }
    const auto words = ResumeLauncher::wordsFor({"/w", "/bin/claude", {}}, {missing, std::nullopt, "ended with status 1"});
    EXPECT_EQ(words.notice, "Your login shell " + missing.string() +
                                " could not run a command (it ended with status 1). Vellowstrand starts the agent "
                                "with its own PATH and leaves you in /bin/sh.");
    EXPECT_EQ(words.loginShell, std::nullopt);
    EXPECT_EQ(words.searchPath, terminals.path("xterm").parent_path().string());
    EXPECT_EQ(words.interactiveShell, "/bin/sh");
}

TEST_F(ResumeLauncherTest, ACodexCandidateMustAnswerItsVersionProbe) {
    const auto broken = writeScript(folder / "broken codex", "exit 1");
    ScopedEnvironment codex("VELLOWSTRAND_CODEX_PATH", broken.c_str());
    EXPECT_EQ(launcher().resolveExecutable("codex"), fakeTools / "codex");
    EXPECT_EQ(testing::readFile(folder / "agent"),
              "codex\n" + std::filesystem::current_path().string() + "\n--version\n");
    EXPECT_EQ(logs(), std::vector<std::string>{"error: candidate_rejected agent=codex"});

    // Other tools are taken without a probe.
    ScopedEnvironment gemini("VELLOWSTRAND_GEMINI_PATH", broken.c_str());
    EXPECT_EQ(launcher().resolveExecutable("gemini"), broken);

    ScopedEnvironment failing("FAKE_AGENT_STATUS", "1");
    const auto error = resumeErrorOf([&] { launcher().resolveExecutable("codex"); });
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->what(), "No working codex executable was found");
    EXPECT_EQ(logs().size(), 3u);
}

// The fake codex ignores the terminate request and starts a child that does the same; both sleep
// far longer than the bound.
TEST_F(ResumeLauncherTest, AHangingProbeEndsAtItsBoundAndLeavesNoProcess) {
    ScopedEnvironment codex("VELLOWSTRAND_CODEX_PATH", (fakeTools / "codex").c_str());
    ScopedEnvironment nothingOnShellPath("FAKE_SHELL_PATH", emptyFolder.path().c_str());
    ScopedEnvironment hang("FAKE_AGENT_MODE", "hang");
    ScopedEnvironment pidFile("FAKE_AGENT_PID_FILE", (folder / "codex-pid").c_str());
    const auto error = resumeErrorOf([&] { launcher({.probeTimeout = 300ms}).resolveExecutable("codex"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ResumeError::Kind::executableUnavailable);
    EXPECT_TRUE(testing::processGroupEnds(std::stoi(testing::readFile(folder / "codex-pid"))));
}

TEST_F(ResumeLauncherTest, AHangingLookupEndsAtItsBoundLeavesNoProcessAndFindsNothing) {
    ScopedEnvironment hang("FAKE_SHELL_HANG", (folder / "shell-pid").c_str());
    const auto error = resumeErrorOf([&] { launcher({.lookupTimeout = 300ms}).resolveExecutable("gemini"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ResumeError::Kind::loginShellFailed);
    EXPECT_NE(std::string(error->what()).find("(it did not answer in time)"), std::string::npos);
    EXPECT_TRUE(testing::processGroupEnds(std::stoi(testing::readFile(folder / "shell-pid"))));
}

// The terminal's arguments hold a runner and a one-shot file of plain characters, nothing of the
// session; hostile folders and words reach the agent exactly, and nothing of them runs.
TEST_F(ResumeLauncherTest, TheTerminalGetsNothingOfTheSessionAndTheAgentGetsItExactly) {
    const std::string plain = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-";
    struct Terminal {
        std::string installed;
        std::optional<std::string> stored;
        std::string option;
        std::string requested;
    };
    const Terminal terminalCases[] = {
        {"gnome-terminal", "terminal", "--", "terminal"},
        {"ghostty", "ghostty", "-e", "ghostty"},
        {"xterm", "iTerm2", "-e", "terminal"},
    };
    std::size_t index = 0;
    for (const auto& word : hostileWords) {
        const auto& terminal = terminalCases[index++ % std::size(terminalCases)];
        SCOPED_TRACE(terminal.installed + " " + word);
        FakeTerminalPath path;
        path.add(terminal.installed);
        const auto directory = folder / word;
        std::filesystem::create_directories(directory);
        const std::vector<std::string> arguments{"--resume", word, "$HOME", "`id`"};
        const auto before = logs().size();
        launcher().resume({directory.string(), "claude", arguments}, terminal.stored);

        EXPECT_TRUE(fileBecomes(folder / "agent", agentRun("claude", directory, arguments)));
        std::filesystem::remove(folder / "agent");
        const auto record = testing::readNulSeparated(folder / "terminal");
        ASSERT_EQ(record.size(), 5u);
        EXPECT_EQ(record[0], homeDirectory().string()) << "the terminal starts at home, the agent in its folder";
        EXPECT_EQ(record[1], terminal.option);
        EXPECT_EQ(record[2], "/bin/sh");
        for (std::size_t field = 2; field < record.size(); ++field) {
            EXPECT_EQ(record[field].find_first_not_of(plain), std::string::npos) << record[field];
        }
        EXPECT_FALSE(std::filesystem::exists(record[4])) << "the one-shot file is left behind";
        const auto written = logs();
        EXPECT_EQ(std::vector<std::string>(written.begin() + static_cast<long>(before), written.end()),
                  (std::vector<std::string>{"launch_requested agent=claude terminal=" + terminal.requested,
                                            "terminal_started agent=claude"}));
    }
    expectNothingRan({folder.path(), homeDirectory()});
}

// Whatever the user's login shell, it reads only a command of plain characters: the same hostile
// folder and words reach the agent byte for byte, with the shell's own search path.
TEST_F(ResumeLauncherTest, EveryLoginShellResumesAndReadsNothingOfTheSession) {
    terminals.add("xterm");
    ScopedEnvironment claude("VELLOWSTRAND_CLAUDE_PATH", (fakeTools / "claude").c_str());
    // zsh would offer to write start-up files for a new user.
    testing::writeFile(homeDirectory() / ".zshrc", "");
    const auto directory = folder / "-it's $(touch pwned) `x` \\";
    std::filesystem::create_directories(directory);
    std::vector<std::string> arguments{"--resume"};
    arguments.insert(arguments.end(), std::begin(hostileWords), std::end(hostileWords));
    for (const auto& shellProgram : everyLoginShell()) {
        SCOPED_TRACE(shellProgram);
        ScopedEnvironment loginShell("SHELL", shellProgram.c_str());
        launcher().resume({directory.string(), "claude", arguments}, std::nullopt);
        EXPECT_TRUE(fileBecomes(folder / "agent", agentRun("claude", directory, arguments)));
        std::filesystem::remove(folder / "agent");
        EXPECT_EQ(logs().back(), "terminal_started agent=claude");
    }
    expectNothingRan({folder.path(), homeDirectory()});
}

TEST_F(ResumeLauncherTest, ATerminalThatFailsIsALaunchFailureWithItsStatus) {
    terminals.add("xterm");
    ScopedEnvironment failing("FAKE_TERMINAL_STATUS", "3");
    const auto error = resumeErrorOf([&] { launcher().resume({"/", "gemini", {"--resume", "abc"}}, "terminal"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ResumeError::Kind::terminalLaunchFailed);
    EXPECT_EQ(error->status(), 3);
    EXPECT_STREQ(error->what(), "Terminal launch failed with status 3");
    EXPECT_EQ(logs(), (std::vector<std::string>{"launch_requested agent=gemini terminal=terminal",
                                                "error: launcher_failed status=3"}));
}

// A terminal that runs (or hands over) but never starts the resume is no success: the user learns
// which terminal it was, the file is withdrawn, and a window that comes later starts nothing.
TEST_F(ResumeLauncherTest, ATerminalThatNeverTakesTheResumeIsReportedAndALateWindowStartsNothing) {
    terminals.add("xterm");
    ScopedEnvironment linger("FAKE_TERMINAL_LINGER", "1");
    ScopedEnvironment pidFile("FAKE_TERMINAL_PID_FILE", (folder / "terminal-pid").c_str());
    const auto error = resumeErrorOf([&] {
        launcher({.launchWatch = 300ms, .pickupTimeout = 2s}).resume({"/", "gemini", {"--resume", "abc"}}, std::nullopt);
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ResumeError::Kind::terminalDidNotStart);
    EXPECT_STREQ(error->what(), "xterm did not start the session within 2 seconds. Try again once its windows have "
                                "opened, or make another terminal the desktop's terminal (x-terminal-emulator).");
    EXPECT_EQ(logs().back(), "error: terminal_did_not_start terminal=xterm");
    const pid_t terminal = std::stoi(testing::readFile(folder / "terminal-pid"));
    EXPECT_TRUE(testing::processGroupIsRunning(terminal)) << "the terminal is the user's to close";
    ::kill(-terminal, SIGKILL);
    EXPECT_TRUE(testing::processGroupEnds(terminal));

    const auto record = testing::readNulSeparated(folder / "terminal");
    ASSERT_EQ(record.size(), 5u);
    EXPECT_FALSE(std::filesystem::exists(record[4])) << "the one-shot file was not withdrawn";
    ChildProcessOptions late;
    late.executable = record[2];
    late.arguments = {record[3], record[4]};
    late.standardOutput = ChildOutput::pipe();
    EXPECT_FALSE(ChildProcess::run(late).succeeded());
    EXPECT_FALSE(std::filesystem::exists(folder / "agent")) << "a late window started the agent";
}

// A relative folder would be taken from wherever the window's shell stands: it is refused before
// anything runs.
TEST_F(ResumeLauncherTest, AFolderThatIsNotAbsoluteIsRefused) {
    terminals.add("xterm");
    for (const std::string cwd : {"-", "work/project", "~/project", "-\x1b[2J"}) {
        const auto error = resumeErrorOf([&] { launcher().resume({cwd, "gemini", {"--resume", "abc"}}, std::nullopt); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), ResumeError::Kind::folderNotAbsolute);
        EXPECT_EQ(std::string(error->what()),
                  "The session's folder \"" + visibleText(cwd) + "\" is not an absolute path, so it cannot be resumed");
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "shell-arguments")) << "a shell was asked";
    EXPECT_FALSE(std::filesystem::exists(folder / "terminal")) << "a terminal was started";
}

// The fake terminal runs its command as a real one would. Whatever the agent's command does, the
// window stays open in the user's login shell, in the session's folder when that still exists.
TEST_F(ResumeLauncherTest, TheTerminalStaysOpenInTheLoginShellAfterTheCommandEnds) {
    terminals.add("xterm");
    ScopedEnvironment run("FAKE_TERMINAL_RUN", "1");
    ScopedEnvironment pidFile("FAKE_TERMINAL_PID_FILE", (folder / "terminal-pid").c_str());
    ScopedEnvironment interactive("FAKE_SHELL_INTERACTIVE", (folder / "interactive").c_str());
    ScopedEnvironment failing("FAKE_AGENT_STATUS", "1");
    const auto project = folder / "project";
    std::filesystem::create_directories(project);
    struct Case {
        std::filesystem::path cwd;
        bool agentRuns;
        std::filesystem::path shellFolder;
    };
    const Case cases[] = {
        {project, true, project},
        {folder / "vanished", false, homeDirectory()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cwd);
        launcher({.launchWatch = 300ms}).resume({c.cwd.string(), "gemini", {"--resume", "abc"}}, "terminal");
        EXPECT_EQ(logs().back(), "terminal_started agent=gemini") << "nothing is claimed of the agent";
        ASSERT_TRUE(fileFills(folder / "interactive"))
            << "no shell followed the command";
        EXPECT_EQ(testing::readFile(folder / "interactive"), c.shellFolder.string() + "\n");
        EXPECT_EQ(std::filesystem::exists(folder / "agent"), c.agentRuns);
        const pid_t terminal = std::stoi(testing::readFile(folder / "terminal-pid"));
        EXPECT_TRUE(testing::processGroupIsRunning(terminal)) << "the window closed";
        ::kill(-terminal, SIGKILL);
        EXPECT_TRUE(testing::processGroupEnds(terminal));
        std::filesystem::remove(folder / "interactive");
        std::filesystem::remove(folder / "agent");
    }
}

// Through a real terminal emulator on a private X server, with the real login shells: whatever
// keys reach the agent, the window stays open and ends in the login shell, in the session's folder.
// Interactive shells give up the rest of their command when their foreground job dies of SIGINT,
// and a job stopped by Ctrl+Z has no shell left to bring it back.
class ResumeInARealTerminalTest : public ResumeLauncherTest {
protected:
    void SetUp() override {
        ResumeLauncherTest::SetUp();
        const auto xvfb = systemProgram("Xvfb");
        xterm = systemProgram("xterm");
        if (!xvfb || !xterm) {
            GTEST_SKIP() << "needs Xvfb and xterm";
        }
        // The server picks a free display and writes its number to standard output.
        server.start(QString::fromStdString(xvfb->string()),
                     {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                      QStringLiteral("tcp")});
        ASSERT_TRUE(server.waitForStarted());
        ASSERT_TRUE(testing::processEventsUntil([&] { return server.canReadLine(); }));
        const std::string display = ":" + QString::fromLatin1(server.readLine()).trimmed().toStdString();
        displayVariable = std::make_unique<ScopedEnvironment>("DISPLAY", display.c_str());
    }

    void TearDown() override {
        displayVariable.reset();
        server.terminate();
        server.waitForFinished(10000);
        ResumeLauncherTest::TearDown();
    }

    // What the terminal does at a key: the signal goes to its foreground process group.
    static void press(pid_t agent, int signal) {
        const auto status = testing::processStatus(agent);
        ASSERT_TRUE(status) << "the agent is gone";
        ASSERT_EQ(::kill(-status->foregroundGroup, signal), 0);
    }

    std::optional<std::filesystem::path> xterm;
    QProcess server;
    std::unique_ptr<ScopedEnvironment> displayVariable;
    ScopedEnvironment noWaylandDisplay{"WAYLAND_DISPLAY", nullptr};
    ScopedEnvironment gemini{"VELLOWSTRAND_GEMINI_PATH", (fakeTools / "gemini").c_str()};
    ScopedEnvironment agentPid{"FAKE_AGENT_PID_FILE", (folder / "agent-pid").c_str()};
    ScopedEnvironment continued{"FAKE_AGENT_CONTINUED", (folder / "continued").c_str()};
    ScopedEnvironment terminalPid{"FAKE_TERMINAL_PID_FILE", (folder / "terminal-pid").c_str()};
};

TEST_F(ResumeInARealTerminalTest, KeysTheAgentGetsNeverCloseTheWindowNorOrphanTheAgent) {
    terminals.add("xterm");
    ScopedEnvironment realTerminal("FAKE_TERMINAL_REAL", xterm->c_str());
    const auto project = folder / "my project";
    std::filesystem::create_directories(project);
    struct Keys {
        const char* name;
        // "sleep" dies of either signal; "wait" tells when it was continued.
        const char* agentMode;
        std::vector<int> sent;
    };
    // bash gives up its command after a job's death by SIGINT, zsh after SIGINT or SIGQUIT, fish
    // gets SIGINT itself; after Ctrl+Z bash killed the agent, zsh and dash left it stopped.
    const Keys keys[] = {
        {"Ctrl+C", "sleep", {SIGINT}},
        {"Ctrl+\\", "sleep", {SIGQUIT}},
        {"Ctrl+Z, then Ctrl+C", "wait", {SIGTSTP, SIGINT}},
    };
    for (const auto& shellProgram : loginShells()) {
        const std::string name = shellProgram.filename().string();
        ScopedEnvironment loginShell("SHELL", shellProgram.c_str());
        for (const Keys& key : keys) {
            SCOPED_TRACE(name + " " + key.name);
            ScopedEnvironment mode("FAKE_AGENT_MODE", key.agentMode);
            launcher().resume({project.string(), "gemini", {"--resume", "abc"}}, "terminal");
            ASSERT_TRUE(fileFills(folder / "agent-pid")) << "the agent never started";
            const pid_t agent = std::stoi(testing::readFile(folder / "agent-pid"));
            const pid_t terminal = std::stoi(testing::readFile(folder / "terminal-pid"));

            for (const int signal : key.sent) {
                press(agent, signal);
                if (signal != SIGTSTP) {
                    continue;
                }
                EXPECT_TRUE(fileFills(folder / "continued")) << "the stopped agent was left stopped";
                const auto status = testing::processStatus(agent);
                ASSERT_TRUE(status) << "the agent was killed";
                EXPECT_NE(status->state, 'T');
                EXPECT_EQ(status->foregroundGroup, status->group) << "the agent lost the keyboard";
            }
            std::optional<pid_t> windowShell;
            const bool followed = testing::processEventsUntil([&] {
                windowShell = childOf(terminal);
                return windowShell &&
                       commandLineOf(*windowShell) == std::vector<std::string>{shellProgram.string(), "-l"};
            });
            EXPECT_TRUE(followed) << "no login shell followed the agent";
            EXPECT_TRUE(testing::processGroupIsRunning(terminal)) << "the window closed";
            if (windowShell) {
                EXPECT_EQ(workingDirectoryOf(*windowShell), project);
            }
            EXPECT_EQ(::kill(agent, 0), -1) << "the agent did not get the signal";

            ::kill(-terminal, SIGKILL);
            EXPECT_TRUE(testing::processGroupEnds(terminal));
            if (windowShell) {
                // The login shell of the window, and whatever it started in its session.
                testing::killSession(*windowShell);
                EXPECT_TRUE(testing::processGroupEnds(*windowShell));
            }
            std::filesystem::remove(folder / "agent-pid");
            std::filesystem::remove(folder / "continued");
        }
    }
}

// The desktop terminals Debian ships: the program, the one Debian's x-terminal-emulator names for
// it, whether Vellowstrand looks for it by name, and how to open a window of it by hand.
struct DesktopTerminal {
    const char* program;
    const char* alternative;
    bool lookedForByName;
    const char* commandOption;
};

constexpr DesktopTerminal desktopTerminals[] = {
    {"xterm", "xterm", true, "-e"},
    {"konsole", "konsole", true, "-e"},
    {"xfce4-terminal", "xfce4-terminal.wrapper", true, "-x"},
    {"gnome-terminal", "gnome-terminal.wrapper", true, "--"},
    {"tilix", "tilix.wrapper", false, "-e"},
    {"lxterminal", "lxterminal", false, "-e"},
    {"terminator", "terminator", false, "-x"},
};

// Every real terminal, by name and as x-terminal-emulator, on a private display with a private
// D-Bus session (terminals that keep one instance find it there). With a window of the terminal
// already open, and then with the earlier resume's window still open, each resume starts its own
// session: a hostile folder and id reach the agent exactly, and nothing of them runs. Everything
// the table starts carries a marker in its environment, by which it is ended. The terminals run
// one after the other: the fake terminal learns the real one from this process's environment.
class ResumeThroughEveryDesktopTerminalTest : public ResumeInARealTerminalTest {
protected:
    void SetUp() override {
        ResumeInARealTerminalTest::SetUp();
        if (IsSkipped() || !systemProgram("dbus-daemon")) {
            GTEST_SKIP() << "needs Xvfb, xterm and dbus-daemon";
        }
        // Only once the X server runs, which must not carry it: under load, ending the table's
        // processes also ended the server (or a helper it had started), and every terminal after.
        marker.emplace("VELLOWSTRAND_TERMINAL_TABLE", folder.path().c_str());
    }

    void TearDown() override {
        endMarked();
        ResumeInARealTerminalTest::TearDown();
    }

    // A D-Bus session of this test's own; its services inherit the marker.
    void startBus() {
        bus.start(QString::fromStdString(systemProgram("dbus-daemon")->string()),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                   QStringLiteral("--print-address=1")});
        ASSERT_TRUE(bus.waitForStarted());
        ASSERT_TRUE(testing::processEventsUntil([&] { return bus.canReadLine(); }));
        const std::string address = QString::fromLatin1(bus.readLine()).trimmed().toStdString();
        busAddress = std::make_unique<ScopedEnvironment>("DBUS_SESSION_BUS_ADDRESS", address.c_str());
    }

    // Ends every process that carries the marker, the bus included.
    void endMarked() {
        const std::string mark = std::string("VELLOWSTRAND_TERMINAL_TABLE=") + folder.path().string();
        const auto marked = [&](pid_t process) {
            const auto variables =
                testing::readNulSeparated(std::filesystem::path("/proc") / std::to_string(process) / "environ");
            return process != ::getpid() && std::find(variables.begin(), variables.end(), mark) != variables.end();
        };
        const bool ended = testing::processEventsUntil([&] {
            bool any = false;
            testing::visitProcesses([&](const testing::ProcessStatus& status) {
                if (status.state != 'Z' && marked(status.process)) {
                    ::kill(status.process, SIGKILL);
                    any = true;
                }
                return false;
            });
            return !any;
        });
        EXPECT_TRUE(ended) << "a process of the table outlived it";
        bus.waitForFinished(10000);
        busAddress.reset();
    }

    // Whether a process of the table runs exactly this command.
    bool running(const std::vector<std::string>& command) {
        bool found = false;
        testing::visitProcesses([&](const testing::ProcessStatus& status) {
            found = status.state != 'Z' && commandLineOf(status.process) == command;
            return found;
        });
        return found;
    }

    std::optional<ScopedEnvironment> marker;
    ScopedEnvironment claude{"VELLOWSTRAND_CLAUDE_PATH", (fakeTools / "claude").c_str()};
    ScopedEnvironment systemPath{"FAKE_TERMINAL_SYSTEM_PATH", "/usr/local/bin:/usr/bin:/bin"};
    QProcess bus;
    std::unique_ptr<ScopedEnvironment> busAddress;
};

TEST_F(ResumeThroughEveryDesktopTerminalTest, EachResumeStartsItsOwnSessionExactly) {
    const auto bash = systemProgram("bash");
    ASSERT_TRUE(bash);
    ScopedEnvironment loginShell("SHELL", bash->c_str());
    std::size_t word = 0;
    for (const auto& terminal : desktopTerminals) {
        for (const bool asAlternative : {false, true}) {
            const char* launched = asAlternative ? terminal.alternative : terminal.program;
            const auto real = systemProgram(launched);
            if (!real || (!asAlternative && !terminal.lookedForByName)) {
                if (!real) std::cout << launched << " is not installed: not tried\n";
                continue;
            }
            SCOPED_TRACE(std::string(terminal.program) + (asAlternative ? " as x-terminal-emulator" : " by name"));
            // The fake terminal under the real one's name (its own file, so that the desktop's
            // choice behind x-terminal-emulator is known by it), which becomes the real one.
            testing::TemporaryDirectory bin;
            std::filesystem::copy_file(fakeTools / "fake-terminal", bin / launched);
            if (asAlternative) {
                std::filesystem::create_symlink(bin / launched, bin / "x-terminal-emulator");
            }
            ScopedEnvironment searchPath("PATH", bin.path().c_str());
            ScopedEnvironment realTerminal("FAKE_TERMINAL_REAL", real->c_str());
            startBus();

            // The user's own window of it, already open.
            ChildProcessOptions own;
            own.executable = *real;
            // Debian's wrappers take "-e" and drop what they do not know.
            own.arguments = {asAlternative && std::string(launched) != "terminator" ? "-e" : terminal.commandOption,
                             "/bin/sleep", "600"};
            own.environment = {{"PATH", "/usr/local/bin:/usr/bin:/bin"}};
            own.newSession = true;
            ChildProcess::launch(own, 0s);
            EXPECT_TRUE(testing::processEventsUntil([&] { return running({"/bin/sleep", "600"}); }))
                << "the terminal's own window did not open";

            for (const char* session : {"first", "second"}) {
                const std::string& name = hostileWords[word++ % std::size(hostileWords)];
                SCOPED_TRACE(std::string(session) + " resume in " + name);
                const auto directory = folder / name;
                std::filesystem::create_directories(directory);
                const std::vector<std::string> arguments{"--resume", name + " " + session, "$HOME", "`id`"};
                launcher({.pickupTimeout = 60s}).resume({directory.string(), "claude", arguments}, "terminal");
                EXPECT_TRUE(fileBecomes(folder / "agent", agentRun("claude", directory, arguments)))
                    << testing::readFile(folder / "agent");
            }
            endMarked();
            std::cout << terminal.program << (asAlternative ? " as x-terminal-emulator" : " by name") << ": done\n";
        }
    }
    expectNothingRan({folder.path(), homeDirectory()});
}

TEST_F(ResumeLauncherTest, TheToolIsResolvedBeforeTheTerminalIsChecked) {
    ScopedEnvironment nothingOnShellPath("FAKE_SHELL_PATH", emptyFolder.path().c_str());
    auto error = resumeErrorOf([&] { launcher().resume({"/", "gemini", {"--resume", "abc"}}, "ghostty"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ResumeError::Kind::executableUnavailable);

    ScopedEnvironment shellPathAgain("FAKE_SHELL_PATH", fakeTools.c_str());
    error = resumeErrorOf([&] { launcher().resume({"/", "gemini", {"--resume", "abc"}}, "ghostty"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ResumeError::Kind::terminalUnavailable);
    EXPECT_STREQ(error->what(), "Terminal is not installed on this computer (looked for x-terminal-emulator, gnome-terminal, konsole, xfce4-terminal and xterm on PATH).");
    EXPECT_TRUE(logs().empty()) << "nothing was launched";
}

TEST_F(ResumeLauncherTest, ATerminalThatCannotStartPassesThePlatformErrorOn) {
    testing::writeFile(terminals.path("xterm"), "#!/nonexistent/interpreter\n");
    std::filesystem::permissions(terminals.path("xterm"), std::filesystem::perms::owner_all);
    EXPECT_THROW(launcher().resume({"/", "gemini", {"--resume", "abc"}}, "terminal"), std::system_error);
    EXPECT_EQ(logs(), std::vector<std::string>{"launch_requested agent=gemini terminal=terminal"});
}

}  // namespace
}  // namespace vellowstrand
