#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "support/FeedbackSource.hpp"
#include "support/FeedbackSubmission.hpp"
#include "ui/FeedbackCategory.hpp"

namespace vellowstrand {

// The feedback form's rules as plain functions of its fields: texts, limits, the contact check,
// the submit condition, the report it sends and the text it copies.
namespace FeedbackForm {

inline constexpr std::size_t messageLimit = 6000;
inline constexpr std::size_t secondLimit = 3000;
inline constexpr std::size_t stepsLimit = 4000;
inline constexpr std::size_t contactLimit = 320;
inline constexpr std::size_t minimumLength = 3;

struct Texts {
    std::string_view title;
    std::string_view submitButton;
    std::string_view messageLabel;
    std::string_view secondLabel;
    // Only bug reports have the steps field.
    std::optional<std::string_view> stepsLabel;
    bool secondRequired = false;
};

Texts texts(FeedbackCategory category);

// The sheet's fixed texts. The consent sentence names what this platform really sends.
inline constexpr std::string_view sourceLabel = "Affected source";
inline constexpr std::string_view contactLabel = "Contact email (optional)";
inline constexpr std::string_view contactPlaceholder = "name@example.com";
inline constexpr std::string_view contactHint = "Enter a valid email address or leave this field empty.";
inline constexpr std::string_view systemInformationLabel = "Include basic system information";
inline constexpr std::string_view systemInformationDetail =
    "Vellowstrand version is always included. When enabled, operating-system version and CPU architecture are "
    "also sent.";
inline constexpr std::string_view privacyAdvice =
    "Do not include conversations, source code, credentials, API keys, project paths, or other sensitive "
    "information.";
// Follows the advice when the report is sent; the policy's name comes after it.
inline constexpr std::string_view privacyAgreement = " By submitting, you agree to the handling described in the ";
inline constexpr std::string_view privacyPolicy = "Privacy Policy";
inline constexpr std::string_view copyFeedback = "Copy Feedback";
inline constexpr std::string_view successTitle = "Thanks \u2014 your feedback was received.";

// "Your feedback is sent only when you press Submit Bug."
std::string sendNotice(FeedbackCategory category);
// The notice of a build that cannot send: the report can only be copied, and mailed to the
// support address when the build names one.
std::string cannotSendNotice(std::string_view supportEmail);
// "Reference 67c8770b-...": the server's reference as received, in lower case.
std::string referenceText(std::string_view reference);

// What the user typed, untrimmed.
struct Fields {
    std::string message;
    std::string expectedBehavior;
    std::string reproductionSteps;
    FeedbackSource source = FeedbackSource::notSure;
    std::string contactEmail;
    bool includeSystemInformation = true;
};

// What the platform adds to a report when the user allows it.
struct SystemInformation {
    std::string osVersion;
    std::string architecture;
};

// User-perceived characters, as the counters show them.
std::size_t characterCount(std::string_view text);
// "12/6000": the untrimmed count and the limit.
std::string counterText(std::string_view text, std::size_t limit);
bool isOverLimit(std::string_view text, std::size_t limit);

bool isContactEmailValid(std::string_view contactEmail);
bool canSubmit(FeedbackCategory category, const Fields& fields);

FeedbackSubmission makeSubmission(FeedbackCategory category, const Fields& fields, std::string clientSubmissionID,
                                  const SystemInformation& system);

// The plain-text report for the clipboard, from the untrimmed fields.
std::string copiedReport(FeedbackCategory category, const Fields& fields);

// The processor family this program was built for, as reports name it.
std::string_view buildArchitecture();

}  // namespace FeedbackForm

}  // namespace vellowstrand
