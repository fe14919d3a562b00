/*
 * Builds the service's errors and settles their user-visible text at construction, from the kind,
 * the status and the server's code. what() can therefore hand out a stored string without
 * allocating.
 */
#include "support/FeedbackServiceError.hpp"

namespace vellowstrand {

namespace {

std::string describe(FeedbackServiceError::Kind kind, long status, const std::optional<std::string>& code) {
    if (kind == FeedbackServiceError::Kind::invalidResponse) {
        return "The feedback service returned an invalid response.";
    }
    // The code counts at any status, so a 400 with "rate_limit_exceeded" reads like a 429; an
    // absent code compares unequal.
    if (status == 429 || code == "rate_limit_exceeded") {
        return "Too many submissions were sent recently. Please try again later.";
    }
    if (status == 401) {
        return "The feedback service configuration is invalid.";
    }
    return "Feedback could not be submitted right now. Please try again.";
}

}  // namespace

// Members initialize in declaration order, with description_ last, so describe() reads code_ after
// the move has filled it.
FeedbackServiceError::FeedbackServiceError(Kind kind, long status, std::optional<std::string> code)
    : kind_(kind), status_(status), code_(std::move(code)), description_(describe(kind_, status_, code_)) {}

FeedbackServiceError FeedbackServiceError::server(long status, std::optional<std::string> code) {
    return FeedbackServiceError(Kind::server, status, std::move(code));
}

FeedbackServiceError FeedbackServiceError::invalidResponse() {
    return FeedbackServiceError(Kind::invalidResponse, 0, std::nullopt);
}

}  // namespace vellowstrand
