/*
 * Turns one report into an HTTP POST and the answer into a reference or an exception. configured()
 * lets a configuration through canSend(), joins its base address with the endpoint path and gives
 * the service a libcurl transport; shared() keeps the result for the built configuration. submit()
 * then runs makeRequest(), the transport's post() and interpretResponse() in that order, and an
 * exception from one of them passes straight to the caller.
 */
#include "support/FeedbackService.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <regex>

#include "support/FeedbackConfigurationValues.hpp"
#include "support/FeedbackServiceError.hpp"

namespace vellowstrand {

namespace {

bool isUUIDText(const std::string& text) {
    // Accepts hex groups of 8-4-4-4-12 in either case, 36 characters in all; braces or surrounding
    // spaces fail, and the version digit is not looked at.
    static const std::regex pattern("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$");
    return std::regex_match(text, pattern);
}

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char character) { return static_cast<char>(std::tolower(character)); });
    return text;
}

// Parsing runs with exceptions off, so a body that is not JSON, such as an HTML page, becomes a
// discarded value and ends as none. {"error":"rate_limit_exceeded"} gives that text; {"error":5}
// gives none.
std::optional<std::string> errorCode(const std::string& body) {
    const nlohmann::json answer = nlohmann::json::parse(body, nullptr, false);
    if (!answer.is_object()) {
        return std::nullopt;
    }
    const auto code = answer.find("error");
    if (code == answer.end() || !code->is_string()) {
        return std::nullopt;
    }
    return code->get<std::string>();
}

// An address ending in "//" loses both slashes, so a path that begins with "/" can be appended
// without doubling it.
std::string withoutTrailingSlash(std::string address) {
    while (!address.empty() && address.back() == '/') {
        address.pop_back();
    }
    return address;
}

}  // namespace

const FeedbackConfiguration& FeedbackConfiguration::built() {
    static const FeedbackConfiguration configuration{VELLOWSTRAND_FEEDBACK_BASE_ADDRESS,
                                                     VELLOWSTRAND_FEEDBACK_PUBLISHABLE_KEY,
                                                     VELLOWSTRAND_WEB_SITE_ADDRESS, VELLOWSTRAND_SUPPORT_EMAIL};
    return configuration;
}

bool FeedbackConfiguration::canSend() const {
    return baseAddress.starts_with("https://") && !publishableKey.empty() &&
           publishableKey.find_first_of("\r\n") == std::string::npos;
}

std::optional<std::string> FeedbackConfiguration::privacyPolicyURL() const {
    if (!webSiteAddress.starts_with("https://")) {
        return std::nullopt;
    }
    return withoutTrailingSlash(webSiteAddress) + "/privacy";
}

FeedbackService::FeedbackService(std::string endpoint, std::string publishableKey,
                                 std::shared_ptr<HttpTransport> transport, std::chrono::milliseconds timeout)
    : endpoint_(std::move(endpoint)),
      publishableKey_(std::move(publishableKey)),
      transport_(std::move(transport)),
      timeout_(timeout) {}

std::optional<FeedbackService> FeedbackService::configured(const FeedbackConfiguration& configuration) {
    if (!configuration.canSend()) {
        return std::nullopt;
    }
    // The transport is held to "https" as well, so libcurl enforces the scheme that canSend()
    // tested in the text.
    return FeedbackService(withoutTrailingSlash(configuration.baseAddress) + endpointPath,
                           configuration.publishableKey, std::make_shared<CurlHttpTransport>("https"));
}

const FeedbackService* FeedbackService::shared() {
    // The static lives until the program ends, so callers may keep the pointer; its initialization
    // runs once even when threads race to the first call.
    static const std::optional<FeedbackService> service = configured(FeedbackConfiguration::built());
    return service ? &*service : nullptr;
}

HttpRequest FeedbackService::makeRequest(const FeedbackSubmission& submission) const {
    return HttpRequest{
        .url = endpoint_,
        .headers = {{"Content-Type", "application/json"}, {"apikey", publishableKey_}},
        .body = submission.json(),
        .timeout = timeout_,
    };
}

std::string FeedbackService::submit(const FeedbackSubmission& submission) const {
    return interpretResponse(transport_->post(makeRequest(submission)));
}

std::string FeedbackService::interpretResponse(const HttpResponse& response) {
    if (!response.status) {
        throw FeedbackServiceError::invalidResponse();
    }
    // Acceptance is exactly 201: a 200 is also thrown as a server error, with whatever code its
    // body holds.
    if (*response.status != 201) {
        throw FeedbackServiceError::server(*response.status, errorCode(response.body));
    }
    const nlohmann::json answer = nlohmann::json::parse(response.body, nullptr, false);
    if (!answer.is_object()) {
        throw FeedbackDecodeError();
    }
    const auto id = answer.find("id");
    // The order matters: get<std::string>() throws the JSON library's own exception on a value
    // that is not a string, so the type is tested first.
    if (id == answer.end() || !id->is_string() || !isUUIDText(id->get<std::string>())) {
        throw FeedbackDecodeError();
    }
    return lowercased(id->get<std::string>());
}

}  // namespace vellowstrand
