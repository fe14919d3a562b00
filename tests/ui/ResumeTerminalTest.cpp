/*
 * Checks how a resume terminal is stored as a raw value, chosen from what is installed, and turned
 * into a program with its arguments. FakeTerminalPath points PATH at a temporary folder, so a case
 * decides exactly which programs can be found. Table tests build a new folder for each case, while
 * others change one folder between calls to show that the answer is not remembered. The last test
 * goes through Preferences, where falling back must not overwrite the user's choice.
 */
#include <gtest/gtest.h>

#include "ui/Preferences.hpp"
#include "ui/ResumeTerminal.hpp"
#include "ui/ResumeTestSupport.hpp"

namespace vellowstrand {
namespace {

using Case = ResumeTerminal::Case;
using testing::FakeTerminalPath;

TEST(ResumeTerminalTest, RawValuesMatchExactlyInTheirFixedOrder) {
    // Gathered in the order of allCases and compared as a whole, so a terminal that is added,
    // dropped or moved fails the test.
    std::vector<std::pair<std::string, std::string>> names;
    for (const auto& terminal : ResumeTerminal::allCases) {
        names.emplace_back(terminal.rawValue(), terminal.displayName());
        EXPECT_EQ(ResumeTerminal::fromRawValue(terminal.rawValue()), terminal);
    }
    EXPECT_EQ(names, (std::vector<std::pair<std::string, std::string>>{
                         {"terminal", "Terminal"}, {"iTerm2", "iTerm2"}, {"ghostty", "Ghostty"}}));
    // Near misses, among them display names and a trailing space. They give nullopt instead of a
    // default, which leaves the fallback to choose().
    for (const std::string other : {"iterm2", "Terminal", "Ghostty", "", "terminal "}) {
        EXPECT_EQ(ResumeTerminal::fromRawValue(other), std::nullopt) << other;
    }
}

// A stored terminal wins only if it is installed; otherwise the cases are tried in their fixed
// order. With "iTerm2" stored and xterm and ghostty installed, terminal comes first and is chosen.
// With ghostty alone, terminal has no program and the choice moves on to ghostty. With nothing
// installed the result is still terminal, so choose() gives a value even when launching it would
// fail.
TEST(ResumeTerminalTest, TheStoredTerminalWhenInstalledElseTheFirstInstalledElseTerminal) {
    struct TestCase {
        std::string name;
        std::vector<std::string> installed;
        std::optional<std::string> stored;
        Case expected;
    };
    const TestCase cases[] = {
        {"nothing installed, nothing stored", {}, std::nullopt, Case::terminal},
        {"nothing installed, ghostty stored", {}, "ghostty", Case::terminal},
        {"ghostty stored and installed", {"xterm", "ghostty"}, "ghostty", Case::ghostty},
        {"ghostty stored but gone", {"konsole"}, "ghostty", Case::terminal},
        {"iTerm2 is never installed", {"xterm", "ghostty"}, "iTerm2", Case::terminal},
        {"iTerm2 falls back past a missing terminal", {"ghostty"}, "iTerm2", Case::ghostty},
        {"a value in another case is ignored", {"ghostty"}, "Terminal", Case::ghostty},
        {"any desktop terminal counts", {"xfce4-terminal"}, "terminal", Case::terminal},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Built inside the loop so that programs added for one case cannot be found in the next.
        FakeTerminalPath path;
        for (const auto& program : testCase.installed) {
            path.add(program);
        }
        EXPECT_EQ(ResumeTerminal::choose(testCase.stored).value(), testCase.expected);
    }
}

TEST(ResumeTerminalTest, InstalledMeansAnExecutableFileOnPathAskedAfresh) {
    FakeTerminalPath path;
    path.addPlainFile("xterm");
    path.addDirectory("gnome-terminal");
    path.addDirectory("ghostty");
    const ResumeTerminal terminal(Case::terminal);
    const ResumeTerminal ghostty(Case::ghostty);
    EXPECT_FALSE(terminal.isInstalled());
    EXPECT_FALSE(ghostty.isInstalled());
    // Without an installed program there is no launch to describe, and the caller gets nullopt.
    EXPECT_EQ(terminal.launch({"sh"}), std::nullopt);

    // The same ResumeTerminal object is asked again after each change, so it may not keep its
    // first answer.
    path.add("konsole");
    EXPECT_TRUE(terminal.isInstalled());
    // Removes the link in the PATH folder; the fake terminal it points to stays for the other
    // tests.
    std::filesystem::remove(path.path("konsole"));
    EXPECT_FALSE(terminal.isInstalled());
    EXPECT_FALSE(ResumeTerminal(Case::iTerm2).isInstalled());
}

// Only the command: the folder reaches the window by other means (see ResumeHandOver).
TEST(ResumeTerminalTest, EachTerminalGetsItsOwnCommandOption) {
    // The command has several words, so the comparison shows that they stay separate arguments in
    // their order.
    const std::vector<std::string> command = {"/bin/sh", "/run/runner", "/run/words"};
    struct TestCase {
        Case terminal;
        std::vector<std::string> installed;
        std::string program;
        std::vector<std::string> options;
    };
    // The terminal rows start with several programs installed and show which one is preferred:
    // x-terminal-emulator, gnome-terminal, konsole, xfce4-terminal, then xterm. The xterm row also
    // has ghostty, which does not count for terminal, and the ghostty row passes over
    // x-terminal-emulator.
    const TestCase cases[] = {
        {Case::terminal, {"x-terminal-emulator", "gnome-terminal", "xterm"}, "x-terminal-emulator", {"-e"}},
        {Case::terminal, {"gnome-terminal", "konsole"}, "gnome-terminal", {"--"}},
        {Case::terminal, {"konsole", "xfce4-terminal"}, "konsole", {"-e"}},
        {Case::terminal, {"xfce4-terminal", "xterm"}, "xfce4-terminal", {"-x"}},
        {Case::terminal, {"xterm", "ghostty"}, "xterm", {"-e"}},
        {Case::ghostty, {"ghostty", "x-terminal-emulator"}, "ghostty", {"-e"}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.program);
        FakeTerminalPath path;
        for (const auto& program : testCase.installed) {
            path.add(program);
        }
        // The option comes first and the command follows it. For gnome-terminal this gives "--",
        // "/bin/sh", "/run/runner", "/run/words".
        auto arguments = testCase.options;
        arguments.insert(arguments.end(), command.begin(), command.end());
        EXPECT_EQ(ResumeTerminal(testCase.terminal).launch(command),
                  (TerminalLaunch{path.path(testCase.program), arguments}));
    }
}

// Terminator's "-e" takes one word as the whole command, also when the desktop chose it as its
// x-terminal-emulator; its "-x" takes the rest of the arguments.
TEST(ResumeTerminalTest, TerminatorAsTheDesktopsTerminalGetsItsOwnCommandOption) {
    // This folder is not on PATH, so the programs in it are reached through the
    // x-terminal-emulator link alone. The right option can then come only from looking at what the
    // link points to.
    testing::TemporaryDirectory installed;
    FakeTerminalPath path;
    // The second program is the counterexample: a link to something other than terminator keeps
    // the usual "-e".
    for (const char* program : {"terminator", "tilix.wrapper"}) {
        testing::writeFile(installed / program, "#!/bin/sh\n");
        std::filesystem::permissions(installed / program, std::filesystem::perms::owner_all);
        // create_symlink() throws if the name is taken, so the link of the previous round has to
        // go first. In the first round there is nothing to remove, which is not an error.
        std::filesystem::remove(path.path("x-terminal-emulator"));
        std::filesystem::create_symlink(installed / program, path.path("x-terminal-emulator"));
        const auto launch = ResumeTerminal(Case::terminal).launch({"/bin/sh"});
        ASSERT_TRUE(launch);
        // One side is made a std::string so that the text is compared and not two pointers.
        EXPECT_EQ(launch->arguments, (std::vector<std::string>{program == std::string("terminator") ? "-x" : "-e", "/bin/sh"}))
            << program;
    }
}

TEST(ResumeTerminalTest, CurrentReadsTheStoredValueAndSaveStoresTheRawValue) {
    testing::TemporaryDirectory folder;
    Preferences preferences(QString::fromStdString((folder / "Vellowstrand.conf").string()));
    FakeTerminalPath path{"xterm"};
    // Nothing has been stored yet, so this is the fallback finding xterm.
    EXPECT_EQ(ResumeTerminal::current(preferences).value(), Case::terminal);

    // A terminal that is not installed can be saved; whether it is installed matters when the
    // choice is read.
    ResumeTerminal(Case::iTerm2).save(preferences);
    EXPECT_EQ(preferences.resumeTerminal(), QStringLiteral("iTerm2"));
    // The fallback leaves the stored value alone.
    EXPECT_EQ(ResumeTerminal::current(preferences).value(), Case::terminal);
    EXPECT_EQ(preferences.resumeTerminal(), QStringLiteral("iTerm2"));

    path.add("ghostty");
    ResumeTerminal(Case::ghostty).save(preferences);
    EXPECT_EQ(ResumeTerminal::current(preferences).value(), Case::ghostty);
}

}  // namespace
}  // namespace vellowstrand
