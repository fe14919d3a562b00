/*
 * Runs the command meant for a terminal window in a child process and checks what the window would
 * show. The hand-over writes a one-shot file that a runner script takes, starts the agent from,
 * and then passes on to an interactive shell. In these tests the agent and the shell are both
 * /bin/echo, so each step leaves a line in the output and their order can be read from it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/ChildProcess.hpp"
#include "platform/Utf8.hpp"
#include "support/TestSupport.hpp"
#include "ui/ResumeHandOver.hpp"

namespace vellowstrand {
namespace {

// Runs the terminal's command as a window would, its messages and output in one text.
std::string runAsTheWindow(const ResumeHandOver& handOver) {
    ChildProcessOptions options;
    options.executable = "/bin/sh";
    // The word sh fills $0, so the command's words begin at $1, and "$@" passes each on unchanged,
    // with spaces intact. The redirection puts error messages into the same pipe as the output.
    options.arguments = {"-c", R"("$@" 2>&1)", "sh"};
    options.arguments.insert(options.arguments.end(), handOver.command().begin(), handOver.command().end());
    options.standardOutput = ChildOutput::pipe();
    // Bounds the run, so a script that waits for input cannot hold up the tests without end.
    options.timeout = std::chrono::seconds(60);
    return ChildProcess::run(options).output;
}

// The interactive shell is echo too, and its option is the text it prints; that line in the output
// proves the shell was reached.
ResumeWords straightWords(std::string folder, std::vector<std::string> command) {
    ResumeWords words;
    words.folder = std::move(folder);
    words.interactiveShell = "/bin/echo";
    words.interactiveOption = "the window goes on";
    words.command = std::move(command);
    return words;
}

TEST(ResumeHandOverTest, TheOneShotFileIsPrivateAndTakenOnce) {
    testing::TemporaryDirectory folder;
    ResumeHandOver handOver(straightWords("/", {"/bin/echo", "agent"}), folder.path());
    const auto& command = handOver.command();
    ASSERT_EQ(command.size(), 3u);
    EXPECT_EQ(command[0], "/bin/sh");
    EXPECT_EQ(command[2], handOver.file().string());
    struct stat status {};
    // lstat does not follow a symbolic link, so the mode read is that of the entry itself; 0600
    // lets its owner alone read and write it.
    ASSERT_EQ(::lstat(handOver.file().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(testing::readFile(command[1]), ResumeHandOver::runnerScript());

    EXPECT_EQ(runAsTheWindow(handOver), "agent\nthe window goes on\n");
    // The run above has already taken the file, so the pickup has happened by the time it is
    // awaited.
    EXPECT_TRUE(handOver.awaitPickup(std::chrono::seconds(60)));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1) << "only the runner stays";
    // The same command again finds its one-shot file used up, so it must report that and not start
    // the agent twice.
    EXPECT_NE(runAsTheWindow(handOver).find("gave up"), std::string::npos) << "a second window started it again";
}

// A folder that is gone is named without its control characters, which would retitle or clear the
// window; the notice comes first and the window goes on.
TEST(ResumeHandOverTest, AGoneFolderIsReportedVisiblyAndNothingRuns) {
    testing::TemporaryDirectory folder;
    // This folder is never created. Its name holds escape sequences that set a title, clear the
    // screen and change the text colour.
    const std::string gone = (folder / "gone \x1b]0;title\x07\x1b[2J\x1b[31m").string();
    auto words = straightWords(gone, {"/bin/echo", "agent"});
    words.notice = "A notice.";
    ResumeHandOver handOver(words, folder.path());
    // The whole text is compared, so the absence of an "agent" line shows that the command was
    // skipped, while the last line shows that the shell still started.
    EXPECT_EQ(runAsTheWindow(handOver),
              "A notice.\nThe session's folder is gone: " + visibleText(gone) + "\nthe window goes on\n");
}

}  // namespace
}  // namespace vellowstrand
