/*
 * Tests the feedback form without any widgets. The first tests call the functions of FeedbackForm
 * directly: the limits, the contact check, the JSON report and the copied text. The later ones run
 * FeedbackFormModel through its states, with a FeedbackService whose transport answers from a
 * script, or with no service at all. Results of a submission are awaited by processing Qt events,
 * because submit returns before the answer is in.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <mutex>

#include "support/FeedbackForm.hpp"
#include "support/FeedbackFormModel.hpp"
#include "support/FeedbackService.hpp"
#include "support/QtWait.hpp"

namespace vellowstrand {
namespace {

using FeedbackForm::Fields;

Fields withMessage(std::string message) {
    Fields fields;
    fields.message = std::move(message);
    return fields;
}

// The message is measured after trimming, from 3 to 6000 characters, while the counter measures
// the text as typed. The two can therefore disagree, as the last two checks show.
TEST(FeedbackFormTest, TheSubmitConditionFollowsTheLimitsOfEachField) {
    struct Case {
        const char* name;
        FeedbackCategory category;
        Fields fields;
        bool canSubmit;
    };
    // Takes the fields by value and returns the changed copy, so `three` stays the same for the
    // cases after it.
    const auto with = [](Fields fields, auto change) {
        change(fields);
        return fields;
    };
    const Fields three = withMessage("abc");
    // Each emoji here is a thumb plus a skin tone, two code points and eight UTF-8 bytes, so
    // counting code points would give 6 and counting bytes 24 instead of 3. The steps are measured
    // untrimmed, unlike the message: 4001 spaces block the report although they hold no text.
    const Case cases[] = {
        {"two characters", FeedbackCategory::feedback, withMessage("ab"), false},
        {"only white space", FeedbackCategory::feedback, withMessage("  \n\n  \t"), false},
        {"three characters", FeedbackCategory::feedback, three, true},
        {"three characters in white space", FeedbackCategory::feedback, withMessage("\n abc \n"), true},
        {"three emoji are three characters", FeedbackCategory::feedback, withMessage("👍🏽👍🏽👍🏽"), true},
        {"6001 with a trailing space", FeedbackCategory::feedback, withMessage(std::string(6000, 'a') + " "), true},
        {"6001 letters", FeedbackCategory::feedback, withMessage(std::string(6001, 'a')), false},
        {"feature needs the second field", FeedbackCategory::feature, three, false},
        {"feature with a second field", FeedbackCategory::feature,
         with(three, [](Fields& f) { f.expectedBehavior = "Export"; }), true},
        {"bug without the second field", FeedbackCategory::bug, three, true},
        {"second field over its limit", FeedbackCategory::feedback,
         with(three, [](Fields& f) { f.expectedBehavior = std::string(3001, 'b'); }), false},
        {"4001 spaces of steps", FeedbackCategory::bug,
         with(three, [](Fields& f) { f.reproductionSteps = std::string(4001, ' '); }), false},
        {"invalid contact", FeedbackCategory::feedback, with(three, [](Fields& f) { f.contactEmail = "@x.io"; }), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FeedbackForm::canSubmit(c.category, c.fields), c.canSubmit) << c.name;
    }
    // The same text passes canSubmit above: the counter includes the trailing space and gives
    // 6001, the submit condition trims it and gets 6000.
    EXPECT_EQ(FeedbackForm::counterText(std::string(6000, 'a') + " ", FeedbackForm::messageLimit), "6001/6000");
    EXPECT_TRUE(FeedbackForm::isOverLimit(std::string(6000, 'a') + " ", FeedbackForm::messageLimit));
}

TEST(FeedbackFormTest, TheContactCheckIsExactlyAsLenientAsDesigned) {
    // "@ab.cd" has 6 characters, so the local part gets 314 and the whole address is exactly 320
    // long. The last case adds one more for 321, which is refused.
    const std::string local(320 - std::string("@ab.cd").size(), 'x');
    struct Case {
        std::string address;
        bool valid;
    };
    // Blank is valid because the contact is optional, and white space at the ends is ignored. What
    // counts is some text before the @, a dot after it that is not the last character, and no
    // white space inside. A dot before the @ does not help, while a second @ or a dot right after
    // the @ is let through.
    const Case cases[] = {
        {"", true},
        {"   ", true},
        {"a@bc.de", true},
        {"a@.de", true},
        {"a@b@c.de", true},
        {"  a@bc.de \n", true},
        {"@bc.de", false},
        {"a.b@cde", false},
        {"a@bc.de.", false},
        {"a@b.c d.e", false},
        {"a@bc.de\tx", false},
        {local + "@ab.cd", true},
        {local + "x@ab.cd", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FeedbackForm::isContactEmailValid(c.address), c.valid) << c.address;
    }
}

TEST(FeedbackFormTest, TheReportIsTrimmedAndCarriesSystemInformationOnlyWhenAllowed) {
    Fields fields = withMessage("  Search shows nothing \n");
    // White space alone counts as not filled in: the key is left out of the report, not sent as an
    // empty string. The steps, which are not set at all, end the same way.
    fields.expectedBehavior = " \n ";
    fields.contactEmail = "  me@example.org ";
    fields.source = FeedbackSource::codex;
    const FeedbackForm::SystemInformation system{"Debian GNU/Linux 12 (bookworm)", "Intel"};
    // The report is parsed back, so the checks do not depend on key order or spacing in the JSON.
    const auto body = nlohmann::json::parse(
        FeedbackForm::makeSubmission(FeedbackCategory::feedback, fields, "ID", system).json());
    EXPECT_EQ(body["message"], "Search shows nothing");
    EXPECT_EQ(body["contact_email"], "me@example.org");
    EXPECT_EQ(body["source"], "codex");
    EXPECT_EQ(body["os_version"], "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(body["architecture"], "Intel");
    EXPECT_FALSE(body.contains("expected_behavior"));
    EXPECT_FALSE(body.contains("reproduction_steps"));

    // The same system information is passed again; the flag alone makes both keys disappear.
    fields.includeSystemInformation = false;
    const auto without = nlohmann::json::parse(
        FeedbackForm::makeSubmission(FeedbackCategory::feedback, fields, "ID", system).json());
    EXPECT_FALSE(without.contains("os_version"));
    EXPECT_FALSE(without.contains("architecture"));
#if defined(__x86_64__)
    // The expected name holds for x86-64 builds, so other processors skip this check.
    EXPECT_EQ(FeedbackForm::buildArchitecture(), "Intel");
#endif
}

TEST(FeedbackFormTest, TheCopiedReportAlwaysHasTheStepsSectionAndEndsWithTheSource) {
    Fields fields = withMessage("Search shows nothing");
    // Empty optional answers keep their headings, followed by blank lines, so the copied text has
    // the same sections whatever was filled in.
    EXPECT_EQ(FeedbackForm::copiedReport(FeedbackCategory::feedback, fields),
              "Share Feedback\n\nWhat works well, or what would you change?\nSearch shows nothing\n\n"
              "What feels confusing or incomplete? (optional)\n\n\nSteps to reproduce:\n\n\n"
              "Affected source: Not sure / Not applicable");
    fields.reproductionSteps = "1. Open";
    fields.source = FeedbackSource::geminiCLI;
    fields.contactEmail = "me@example.org";
    const std::string bug = FeedbackForm::copiedReport(FeedbackCategory::bug, fields);
    EXPECT_NE(bug.find("Steps to reproduce:\n1. Open\n\nAffected source: Gemini CLI"), std::string::npos);
    EXPECT_EQ(bug.find("me@example.org"), std::string::npos) << "the contact address is not copied";
}

// Answers each request with the next scripted response and keeps the bodies it was sent.
class ScriptedTransport : public HttpTransport {
public:
    // The body is recorded before the answer is taken, both under the lock, so bodies[n] belongs
    // to the n-th response.
    HttpResponse post(const HttpRequest& request) override {
        std::lock_guard lock(mutex);
        bodies.push_back(request.body);
        // Calling front on an empty vector is undefined, so a test must script at least as many
        // responses as it sends requests.
        HttpResponse response = responses.front();
        responses.erase(responses.begin());
        return response;
    }
    std::mutex mutex;
    std::vector<HttpResponse> responses;
    std::vector<std::string> bodies;
};

TEST(FeedbackFormTest, SendingMovesThroughItsStatesAndAFailureCanBeSentAgain) {
    auto transport = std::make_shared<ScriptedTransport>();
    // The first attempt fails on its status alone, as its body is empty. The second succeeds with
    // an id in upper case.
    transport->responses = {{429, ""}, {201, R"({"id":"67C8770B-44F1-410A-AB9A-F9B5446F13EE"})"}};
    // The form keeps a pointer to the service, so the service is declared first and destroyed
    // last.
    const FeedbackService service("https://example.org/functions/v1/submit-feedback", "key", transport);
    FeedbackFormModel form(FeedbackCategory::bug, &service, {"Linux", "Intel"});
    EXPECT_FALSE(form.canSubmit());
    form.fields().message = "Search shows nothing";
    ASSERT_TRUE(form.canSubmit());

    form.submit();
    // This relies on the result being delivered by the event loop: however fast the transport
    // answers, the state stays submitting until events are processed below.
    EXPECT_EQ(form.state(), FeedbackFormModel::State::submitting);
    EXPECT_FALSE(form.canSubmit()) << "one report at a time";
    ASSERT_TRUE(testing::processEventsUntil([&] { return form.state() != FeedbackFormModel::State::submitting; }));
    EXPECT_EQ(form.state(), FeedbackFormModel::State::failure);
    EXPECT_EQ(form.failureText(), "Too many submissions were sent recently. Please try again later.");

    // The fields survive the failure, so the second attempt needs no new input.
    form.submit();
    ASSERT_TRUE(testing::processEventsUntil([&] { return form.state() == FeedbackFormModel::State::success; }));
    // The reference is the id of the response in lower case.
    EXPECT_EQ(form.reference(), "67c8770b-44f1-410a-ab9a-f9b5446f13ee");
    // An assertion that stops the test here keeps the indexing below within bounds.
    ASSERT_EQ(transport->bodies.size(), 2u);
    EXPECT_NE(nlohmann::json::parse(transport->bodies[0])["client_submission_id"],
              nlohmann::json::parse(transport->bodies[1])["client_submission_id"])
        << "a new report each time";
}

TEST(FeedbackFormTest, WithoutAConfiguredServiceNothingCanBeSent) {
    FeedbackFormModel form(FeedbackCategory::feedback, nullptr, {"Linux", "Intel"});
    form.fields().message = "Search shows nothing";
    EXPECT_FALSE(form.canSend());
    EXPECT_FALSE(form.canSubmit());
    // Without a service submit does nothing, so the state can be checked at once, with no wait for
    // events.
    form.submit();
    EXPECT_EQ(form.state(), FeedbackFormModel::State::idle);
}

}  // namespace
}  // namespace vellowstrand
