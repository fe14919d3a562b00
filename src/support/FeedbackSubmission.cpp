/*
 * Encodes a report as the JSON text of the request body, and trims field text so that blank input
 * becomes an absent value.
 */
#include "support/FeedbackSubmission.hpp"

#include <nlohmann/json.hpp>

#include "platform/Unicode.hpp"

namespace vellowstrand {

namespace {

// Tests presence, not content: an empty string that is present is still written. trimmedNonEmpty()
// is what turns blank text into none.
void putIfPresent(nlohmann::json& object, const char* key, const std::optional<std::string>& value) {
    if (value) {
        object[key] = *value;
    }
}

}  // namespace

std::string FeedbackSubmission::json() const {
    nlohmann::json object = {
        {"client_submission_id", clientSubmissionID},
        {"category", std::string(rawValue(category))},
        {"message", message},
        {"app_version", appVersion},
        {"build_number", buildNumber},
        {"privacy_policy_version", privacyPolicyVersion},
    };
    putIfPresent(object, "expected_behavior", expectedBehavior);
    putIfPresent(object, "reproduction_steps", reproductionSteps);
    // Asks whether a source is set, so claudeCode, whose enumerator value is 0, is still written.
    if (source) {
        object["source"] = std::string(rawValue(*source));
    }
    putIfPresent(object, "contact_email", contactEmail);
    putIfPresent(object, "os_version", osVersion);
    putIfPresent(object, "architecture", architecture);
    // Text that is not UTF-8 is replaced rather than refused: the report is still worth sending.
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<std::string> trimmedNonEmpty(std::string_view text) {
    const std::string_view trimmed = trimWhitespaceAndNewlines(text);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    // Copies the trimmed view, so the result does not depend on the caller's text staying alive.
    return std::string(trimmed);
}

}  // namespace vellowstrand
