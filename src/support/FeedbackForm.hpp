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
