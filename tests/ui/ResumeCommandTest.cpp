#include <gtest/gtest.h>

#include "platform/ChildProcess.hpp"
#include "store/SessionPreview.hpp"
#include "ui/ResumeCommand.hpp"
#include "ui/ResumeTestSupport.hpp"

namespace vellowstrand {
namespace {

SessionPreview preview(SourceKind source, std::optional<std::string> sessionID, std::optional<std::string> cwd) {
    SessionPreview session;
    session.id = "row-1";
    session.source = source;
    session.sourceSessionID = std::move(sessionID);
    session.cwd = std::move(cwd);
    return session;
}

TEST(ResumeSpecTest, EachAgentResumesWithItsOwnToolAndOption) {
    struct Case {
        SourceKind source;
        std::string id;
        ResumeSpec expected;
    };
    const Case cases[] = {
        {SourceKind::claudeCode, "0f8e2a57-1c3d-4b6e-9a21-5d7c8e9f0a1b",
         {"/work/atlas", "claude", {"--resume", "0f8e2a57-1c3d-4b6e-9a21-5d7c8e9f0a1b"}}},
        {SourceKind::codex, "019a7f4e-2b1c-7d3e-8f40-112233445566",
         {"/work/atlas", "codex", {"resume", "019a7f4e-2b1c-7d3e-8f40-112233445566"}}},
        {SourceKind::geminiCLI, "gemini_session.2", {"/work/atlas", "gemini", {"--resume", "gemini_session.2"}}},
        {SourceKind::openCode, "ses_5f2b9c", {"/work/atlas", "opencode", {"--session", "ses_5f2b9c"}}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(rawValue(testCase.source));
        EXPECT_EQ(ResumeSpec::fromPreview(preview(testCase.source, testCase.id, "/work/atlas")), testCase.expected);
    }
}

TEST(ResumeSpecTest, NoSpecForASessionThatCannotBeResumedSafely) {
    const auto gone = [] {
        auto session = preview(SourceKind::claudeCode, "abc", "/work");
        session.isDeletedAtSource = true;
        return session;
    }();
    struct Case {
        std::string name;
        SessionPreview session;
    };
    const Case cases[] = {
        {"gone at its source", gone},
        {"no session id", preview(SourceKind::codex, std::nullopt, "/work")},
        {"empty session id", preview(SourceKind::codex, "", "/work")},
        {"id read as an option", preview(SourceKind::geminiCLI, "-rf", "/work")},
        {"id with a space", preview(SourceKind::openCode, "ses 1", "/work")},
        {"id with a quote", preview(SourceKind::claudeCode, "it's", "/work")},
        {"id that is a path step", preview(SourceKind::claudeCode, "..", "/work")},
        {"no working directory", preview(SourceKind::claudeCode, "abc", std::nullopt)},
        {"empty working directory", preview(SourceKind::claudeCode, "abc", "")},
        {"a web source", preview(SourceKind::chatgptWeb, "abc", "/work")},
        {"another agent", preview(SourceKind::cursorAgent, "abc", "/work")},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(ResumeSpec::fromPreview(testCase.session), std::nullopt);
    }
    // A working directory of white space is kept as it is, untrimmed.
    EXPECT_NE(ResumeSpec::fromPreview(preview(SourceKind::claudeCode, "abc", " ")), std::nullopt);
}

TEST(ResumeSpecTest, QuotingWrapsInSingleQuotesAndSplicesEachQuote) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "''"},
        {"plain", "'plain'"},
        {"it's", R"('it'"'"'s')"},
        {"''", R"(''"'"''"'"'')"},
        {"$(id) `id` $HOME \\ \"x\"", "'$(id) `id` $HOME \\ \"x\"'"},
        {"line\nbreak", "'line\nbreak'"},
        {"-x", "'-x'"},
    };
    for (const auto& [text, quoted] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(shellQuote(text), quoted);
    }
    const ResumeSpec spec{"/Users/me/proj", "/opt/bin/claude", {"--resume", "42"}};
    EXPECT_EQ(spec.shellCommand(), "cd -- '/Users/me/proj' && '/opt/bin/claude' '--resume' '42'");
}

// The shell command, run by sh, reaches the agent with every word unchanged and nothing of them
// interpreted, whatever the working directory, the tool's path and the arguments hold.
TEST(ResumeSpecTest, HostileWordsReachTheAgentUnchanged) {
    testing::TemporaryDirectory folder;
    // The tool itself lives in a folder whose name needs quoting.
    const auto tools = folder / "tools 'of' $(touch pwned)";
    std::filesystem::create_directories(tools);
    for (const char* file : {"claude", "fake-agent.sh"}) {
        std::filesystem::copy_file(testing::fakeTools / file, tools / file);
    }
    const std::string hostile[] = {
        "with space", "it's", "$(touch pwned)", "`touch pwned`", "line\nbreak",
        "-dash",      "a\"b\\c", "*",              "x;touch pwned",
    };
    for (const auto& word : hostile) {
        SCOPED_TRACE(word);
        std::filesystem::create_directories(folder / word);
        // Relative, so that the leading "-" case reaches "cd" as it is.
        const ResumeSpec spec{word, (tools / "claude").string(), {"--resume", word}};
        ChildProcessOptions options;
        options.executable = "/bin/sh";
        options.arguments = {"-c", spec.shellCommand()};
        options.workingDirectory = folder.path();
        options.environment = {{"FAKE_AGENT_RECORD", (folder / "record").string()}};
        ASSERT_TRUE(ChildProcess::run(options).succeeded());
        EXPECT_EQ(testing::readFile(folder / "record"),
                  "claude\n" + (folder / word).string() + "\n--resume\n" + word + "\n");
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
        EXPECT_NE(entry.path().filename(), "pwned") << "a word was run as a command";
    }
}

}  // namespace
}  // namespace vellowstrand
