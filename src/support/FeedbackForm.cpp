/*
 * Turns the form's raw text into decisions and output without keeping any state, so the same
 * fields give the same answers in the counters, the submit check and the report. Lengths go
 * through characterCount, and the checks on message, second field and email look at trimmed text
 * while the counters show it as typed. makeSubmission checks nothing itself, so canSubmit has to
 * pass first. copiedReport has no such condition and works on fields that could not be sent.
 */
#include "support/FeedbackForm.hpp"

#include <cctype>

#include "platform/AppInfo.hpp"
#include "platform/Unicode.hpp"

namespace vellowstrand::FeedbackForm {

namespace {

bool hasWhiteSpace(std::string_view text) {
    for (const char32_t scalar : scalars(text)) {
        if (isWhitespaceOrNewline(scalar)) {
            return true;
        }
    }
    return false;
}

// Blanks at the ends don't help reach a minimum: "  ab " counts as 2, under the minimum of 3.
std::size_t trimmedCount(std::string_view text) { return characterCount(trimWhitespaceAndNewlines(text)); }

}  // namespace

Texts texts(FeedbackCategory category) {
    switch (category) {
        case FeedbackCategory::feedback:
            return {"Share Feedback", "Send Feedback", "What works well, or what would you change?",
                    "What feels confusing or incomplete? (optional)", std::nullopt, false};
        case FeedbackCategory::bug:
            return {"Report a Bug", "Submit Bug", "What happened?", "What did you expect to happen? (optional)",
                    "Steps to reproduce (optional)", false};
        case FeedbackCategory::feature:
            return {"Request a Feature", "Submit Request", "What are you trying to accomplish?",
                    "What would you like Vellowstrand to do?", std::nullopt, true};
    }
    // Reached only by a value outside the three enumerators; it then gets the general feedback
    // texts.
    return texts(FeedbackCategory::feedback);
}

std::string sendNotice(FeedbackCategory category) {
    return "Your feedback is sent only when you press " + std::string(texts(category).submitButton) + ".";
}

std::string cannotSendNotice(std::string_view supportEmail) {
    if (supportEmail.empty()) {
        return "This build cannot send reports. You can write one here and copy it.";
    }
    return "This build cannot send reports. You can write one here, copy it and email it to " +
           std::string(supportEmail) + ".";
}

std::string referenceText(std::string_view reference) {
    std::string text = "Reference ";
    for (const char character : reference) {
        // The cast to unsigned char is needed because std::tolower is undefined for negative
        // values, which a plain char above 127 can be.
        text += static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
    }
    return text;
}

std::size_t characterCount(std::string_view text) { return graphemeCount(text); }

std::string counterText(std::string_view text, std::size_t limit) {
    return std::to_string(characterCount(text)) + "/" + std::to_string(limit);
}

// The limit itself is allowed: 6000 characters of 6000 are not over, 6001 are.
bool isOverLimit(std::string_view text, std::size_t limit) { return characterCount(text) > limit; }

bool isContactEmailValid(std::string_view contactEmail) {
    const std::string_view trimmed = trimWhitespaceAndNewlines(contactEmail);
    if (trimmed.empty()) {
        return true;
    }
    if (characterCount(trimmed) > contactLimit) {
        return false;
    }
    const size_t at = trimmed.find('@');
    if (at == std::string_view::npos || at == 0) {
        return false;
    }
    const size_t dot = trimmed.rfind('.');
    if (dot == std::string_view::npos || dot < at || dot == trimmed.size() - 1) {
        return false;
    }
    return !hasWhiteSpace(trimmed);
}

bool canSubmit(FeedbackCategory category, const Fields& fields) {
    const std::size_t message = trimmedCount(fields.message);
    const std::size_t second = trimmedCount(fields.expectedBehavior);
    // The minimum applies to the second field only where the category requires it, as feature
    // requests do; elsewhere it may be empty or a single character.
    const bool secondLongEnough = !texts(category).secondRequired || second >= minimumLength;
    return message >= minimumLength && message <= messageLimit && second <= secondLimit && secondLongEnough &&
           characterCount(fields.reproductionSteps) <= stepsLimit && isContactEmailValid(fields.contactEmail);
}

FeedbackSubmission makeSubmission(FeedbackCategory category, const Fields& fields, std::string clientSubmissionID,
                                  const SystemInformation& system) {
    FeedbackSubmission submission;
    submission.clientSubmissionID = std::move(clientSubmissionID);
    submission.category = category;
    submission.message = std::string(trimWhitespaceAndNewlines(fields.message));
    submission.expectedBehavior = trimmedNonEmpty(fields.expectedBehavior);
    submission.reproductionSteps = trimmedNonEmpty(fields.reproductionSteps);
    submission.source = fields.source;
    submission.contactEmail = trimmedNonEmpty(fields.contactEmail);
    submission.appVersion = AppInfo::version();
    submission.buildNumber = AppInfo::build();
    // Without consent both members keep the values a new FeedbackSubmission starts with, while
    // version and build are already set above.
    if (fields.includeSystemInformation) {
        submission.osVersion = system.osVersion;
        submission.architecture = system.architecture;
    }
    return submission;
}

// The steps heading appears in every category, with nothing under it when there are no steps. The
// contact email and system information are left out.
std::string copiedReport(FeedbackCategory category, const Fields& fields) {
    const Texts labels = texts(category);
    std::string report;
    report.append(labels.title).append("\n\n");
    report.append(labels.messageLabel).append("\n").append(fields.message).append("\n\n");
    report.append(labels.secondLabel).append("\n").append(fields.expectedBehavior);
    report.append("\n\nSteps to reproduce:\n").append(fields.reproductionSteps);
    report.append("\n\nAffected source: ").append(displayName(fields.source));
    return report;
}

// Chosen when compiling, so it describes the program and not the processor it happens to run on.
std::string_view buildArchitecture() {
#if defined(__x86_64__)
    return "Intel";
#elif defined(__aarch64__)
    return "ARM64";
#elif defined(__i386__)
    return "x86";
#else
    return "Other";
#endif
}

}  // namespace vellowstrand::FeedbackForm
