#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "support/FeedbackSource.hpp"
#include "ui/FeedbackCategory.hpp"

namespace vellowstrand {

// One report as it is sent; built by the feedback form, only ever encoded.
struct FeedbackSubmission {
    static constexpr std::string_view currentPrivacyPolicyVersion = "2026-09-07-v2";

    // Upper-case canonical UUID text.
    std::string clientSubmissionID;
    FeedbackCategory category = FeedbackCategory::feedback;
    std::string message;
    std::optional<std::string> expectedBehavior;
    std::optional<std::string> reproductionSteps;
    std::optional<FeedbackSource> source;
    std::optional<std::string> contactEmail;
    std::string appVersion;
    std::string buildNumber;
    std::optional<std::string> osVersion;
    std::optional<std::string> architecture;
    std::string privacyPolicyVersion = std::string(currentPrivacyPolicyVersion);

    // One compact JSON object; absent optional fields are left out, never null.
    std::string json() const;
};

// The text without white space and line breaks at both ends, or none when nothing is left.
std::optional<std::string> trimmedNonEmpty(std::string_view text);

}  // namespace vellowstrand
