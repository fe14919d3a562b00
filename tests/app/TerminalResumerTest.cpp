/*
 * Runs the terminal resumer on top of a real resume service whose environment is arranged so that
 * no gemini executable can be found. The test first asks which sessions may be resumed, then
 * follows one launch from the launching state to its failure, and finally tries two resumes that
 * are turned down at once. Outcomes come through a callback, either later from the event loop or
 * before resume returns.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/TerminalResumer.hpp"
#include "support/QtWait.hpp"
#include "ui/ErrorDescription.hpp"
#include "ui/ResumeService.hpp"
#include "ui/ResumeTestSupport.hpp"

namespace vellowstrand {
namespace {

using testing::ScopedEnvironment;

// The working directory is the root folder, which exists on the system, so a failure is not caused
// by a missing folder.
SessionPreview geminiSession(std::string sourceSessionID) {
    SessionPreview session;
    session.id = "row";
    session.source = SourceKind::geminiCLI;
    session.sourceSessionID = std::move(sourceSessionID);
    session.cwd = "/";
    return session;
}

// The header's resumer is the workspace's resume service: the same rule for the button, the
// same launch on the worker and its launching state.
TEST(TerminalResumerTest, OffersSessionsWithAResumeCommandAndReportsTheServicesOutcome) {
    testing::TemporaryDirectory nothing;
    ScopedEnvironment shell("SHELL", (testing::fakeTools / "fake-shell").c_str());
    // The fake shell gets a fresh temporary folder as its path and the override variable is
    // cleared, which the expected error text below depends on.
    ScopedEnvironment shellPath("FAKE_SHELL_PATH", nothing.path().c_str());
    ScopedEnvironment noGemini("VELLOWSTRAND_GEMINI_PATH", nullptr);
    ResumeService service;
    TerminalResumer resumer;
    resumer.setService(&service);

    EXPECT_TRUE(resumer.canResume(geminiSession("abc")));
    // An id with a leading dash would be read as an option on a command line, so it gets no resume
    // command.
    EXPECT_FALSE(resumer.canResume(geminiSession("-abc")));
    auto gone = geminiSession("abc");
    gone.isDeletedAtSource = true;
    EXPECT_FALSE(resumer.canResume(gone));

    // Attached before the launch, or the first change would be missed.
    QSignalSpy launching(&resumer, &SessionResumer::isLaunchingChanged);
    std::optional<Outcome<void>> outcome;
    resumer.resume(geminiSession("abc"), [&](Outcome<void> delivered) { outcome = std::move(delivered); });
    // The state is set before resume returns, while the outcome is still to come.
    EXPECT_TRUE(resumer.isLaunching());
    ASSERT_TRUE(testing::processEventsUntil([&] { return outcome.has_value(); }));
    ASSERT_FALSE(outcome->hasValue());
    EXPECT_EQ(describeError(outcome->error()), "No working gemini executable was found");
    EXPECT_FALSE(resumer.isLaunching());
    // One change when the launch begins and one when it ends.
    EXPECT_EQ(launching.count(), 2);

    // Neither a session without a resume command nor one shown before the workspace exists
    // reaches a terminal.
    outcome.reset();
    resumer.resume(gone, [&](Outcome<void> delivered) { outcome = std::move(delivered); });
    // No events are processed in between, so the refusal must be delivered inside the call itself.
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->hasValue());
    // Detaching the service puts the resumer back in its state before setService, where the same
    // session that was launched above is refused.
    resumer.setService(nullptr);
    outcome.reset();
    resumer.resume(geminiSession("abc"), [&](Outcome<void> delivered) { outcome = std::move(delivered); });
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->hasValue());
    EXPECT_FALSE(resumer.isLaunching());
}

}  // namespace
}  // namespace vellowstrand
