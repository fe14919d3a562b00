/*
 * Checks how a stored session is turned into the command that resumes it: folder, program and
 * arguments, or no command when the session does not qualify. Both tests build their sessions with
 * one helper and compare the entire spec, so an extra or misplaced argument fails too.
 */
#include <gtest/gtest.h>

#include "store/SessionPreview.hpp"
#include "ui/ResumeCommand.hpp"

namespace vellowstrand {
namespace {

// The row's own id is fixed and differs from the session ids in the tables, so a spec built from
// the wrong one of the two would not match.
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
    // The id is always an argument of its own, after a subcommand for codex and after an option
    // for the other three. The Gemini and OpenCode ids show that an id need not be a UUID:
    // letters, digits, dots and underscores pass.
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
    // Apart from the flag this session is one that could be resumed, so the flag alone must cause
    // the refusal.
    const auto gone = [] {
        auto session = preview(SourceKind::claudeCode, "abc", "/work");
        session.isDeletedAtSource = true;
        return session;
    }();
    struct Case {
        std::string name;
        SessionPreview session;
    };
    // Each row spoils one thing in an otherwise usable session, so a failure points to one rule.
    // An id such as -rf, placed after --resume, could be taken by the tool as another option, and
    // .. could lead out of a folder if used in a path. Missing and empty values are listed
    // separately because an optional that holds an empty string still counts as set.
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
        // Names the failing row, since the rows share one assertion.
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(ResumeSpec::fromPreview(testCase.session), std::nullopt);
    }
    // A working directory of white space is kept as it is, untrimmed.
    EXPECT_NE(ResumeSpec::fromPreview(preview(SourceKind::claudeCode, "abc", " ")), std::nullopt);
}

}  // namespace
}  // namespace vellowstrand
