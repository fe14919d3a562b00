#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "support/FeedbackSubmission.hpp"
#include "support/HttpTransport.hpp"

namespace vellowstrand {

// Addresses and key of the hosted feedback endpoint, and the product's addresses, supplied with
// the build.
struct FeedbackConfiguration {
    std::string baseAddress;
    std::string publishableKey;
    std::string webSiteAddress;
    // Shown on the settings' support page; empty when the build names none.
    std::string supportEmail;

    // The values this program was built with.
    static const FeedbackConfiguration& built();

    // Sending needs an HTTPS base address and a key that cannot add a header line.
    bool canSend() const;
    // The privacy-policy page, when a web site is configured.
    std::optional<std::string> privacyPolicyURL() const;
};

// Posts one report to the hosted endpoint and returns the server's reference. Keeps no state
// between calls; the key is sent and never logged or shown.
class FeedbackService {
public:
    static constexpr const char* endpointPath = "/functions/v1/submit-feedback";
    static constexpr std::chrono::milliseconds defaultTimeout{20000};

    FeedbackService(std::string endpoint, std::string publishableKey, std::shared_ptr<HttpTransport> transport,
                    std::chrono::milliseconds timeout = defaultTimeout);

    // The service of `configuration`: its base address with the endpoint's path, its key, HTTPS
    // only, the default time-out; none when it cannot send.
    static std::optional<FeedbackService> configured(const FeedbackConfiguration& configuration);
    // The service of the built configuration, made once; none when sending is not configured.
    static const FeedbackService* shared();

    HttpRequest makeRequest(const FeedbackSubmission& submission) const;

    // Blocking: run it on a worker. Returns the reference in lower case. Throws
    // FeedbackServiceError, FeedbackDecodeError or HttpTransportError.
    std::string submit(const FeedbackSubmission& submission) const;

    // The reference of an accepted report, or the error that the answer means.
    static std::string interpretResponse(const HttpResponse& response);

    const std::string& endpoint() const { return endpoint_; }

private:
    std::string endpoint_;
    std::string publishableKey_;
    std::shared_ptr<HttpTransport> transport_;
    std::chrono::milliseconds timeout_;
};

}  // namespace vellowstrand
