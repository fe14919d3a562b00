/*
 * Checks how feedback reports are serialised, sent and answered, mostly by running a real
 * submission against a server on the loopback interface. submitTo builds a service around a curl
 * transport, submits minimalSubmission and folds the outcome into a Result, so a test compares
 * plain values instead of catching exceptions. Scripted LoopbackHttpServer replies cover statuses,
 * bodies and broken connections, while FirstByteListener shows what a TLS client sends first. The
 * remaining checks need no network: they look at the JSON, the built HttpRequest, the
 * configuration rules and the text helpers directly.
 */
#include <gtest/gtest.h>

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <regex>
#include <stdexcept>
#include <thread>

#include "support/FeedbackService.hpp"
#include "support/FeedbackServiceError.hpp"
#include "support/LoopbackHttpServer.hpp"

namespace vellowstrand {
namespace {

using testing::LoopbackHttpServer;
using Reply = LoopbackHttpServer::Reply;

// These four texts are compared verbatim with what() of the caught error, so a changed wording in
// the service has to be changed here too.
const char* const rateLimitText = "Too many submissions were sent recently. Please try again later.";
const char* const retryText = "Feedback could not be submitted right now. Please try again.";
const char* const configurationText = "The feedback service configuration is invalid.";
const char* const decodeText = "The data couldn\u2019t be read because it isn\u2019t in the correct format.";

// Sets five fields and leaves the optional ones alone. The body still has six keys, because
// privacy_policy_version is written without being set here.
FeedbackSubmission minimalSubmission() {
    FeedbackSubmission submission;
    submission.clientSubmissionID = "3F2504E0-4F89-41D3-9A0C-0305E82C3301";
    submission.category = FeedbackCategory::bug;
    submission.message = "Search shows nothing";
    submission.appVersion = "1.0.0";
    submission.buildNumber = "7";
    return submission;
}

// What one submission came to: the reference, or the error's text and the transport's code.
struct Result {
    std::string reference;
    std::string error;
    // Stays 0, the value of CURLE_OK, unless an HttpTransportError was caught; otherwise
    // comparable with the CURLE_ constants.
    int transportCode = 0;
};

// Accepts one connection on a loopback port, keeps its first byte and hangs up.
class FirstByteListener {
public:
    // The address leaves the port at 0, so the kernel picks a free one and getsockname reads it
    // back. The socket already listens before the thread starts, so a client may connect as soon
    // as the constructor returns.
    FirstByteListener() {
        socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(socket_, 1) != 0 ||
            ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("no loopback port");
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            const int client = ::accept(socket_, nullptr, nullptr);
            unsigned char byte = 0;
            // One byte is enough to tell the protocols apart. Hanging up right after it means the
            // client's handshake cannot complete, which the test relies on to get a transport
            // error.
            if (client >= 0 && ::recv(client, &byte, 1, 0) == 1) {
                // Stored before the close, so a client that has seen the connection end can read
                // the value at once.
                firstByte_ = byte;
            }
            ::close(client);
        });
    }
    // On Linux the shutdown wakes a thread still blocked in accept; without it the join would wait
    // forever when nobody connected. The descriptor is closed only after the join, when the thread
    // no longer uses it.
    ~FirstByteListener() {
        ::shutdown(socket_, SHUT_RDWR);
        thread_.join();
        ::close(socket_);
    }

    std::string address() const { return "https://127.0.0.1:" + std::to_string(port_); }
    // After the connection ended; -1 when none came.
    int firstByte() const { return firstByte_; }

private:
    int socket_ = -1;
    int port_ = 0;
    // Atomic because the listener thread writes it while the test thread may read it. A received
    // byte is 0 to 255, so -1 cannot be mistaken for one.
    std::atomic<int> firstByte_{-1};
    std::thread thread_;
};

// Plain http is allowed by default because LoopbackHttpServer speaks no TLS; a test of the https
// restriction passes its own protocol list.
Result submitTo(const std::string& url, std::chrono::milliseconds timeout = std::chrono::seconds(5),
                const std::string& protocols = "http,https") {
    const FeedbackService service(url, "test-key", std::make_shared<CurlHttpTransport>(protocols), timeout);
    Result result;
    try {
        result.reference = service.submit(minimalSubmission());
    } catch (const HttpTransportError& error) {
        // Only this handler records a code. An error about the server's answer arrives in the
        // general handler below and leaves transportCode at 0.
        result.error = error.what();
        result.transportCode = error.code();
    } catch (const std::exception& error) {
        result.error = error.what();
    }
    return result;
}

TEST(FeedbackServiceTest, AnswersAreInterpretedAsDesigned) {
    struct Case {
        const char* name;
        Reply reply;
        std::string reference;
        std::string error;
    };
    // The rows pin the order of the decisions. Only 201 is success, and only its body can give the
    // decode error. Otherwise 429, or the exact code rate_limit_exceeded under another status,
    // means rate limited; this is settled before 401 means bad configuration, and the rest asks
    // for a retry. So 401 with rate_limit_exceeded gives rateLimitText, while 401 with bad_key or
    // with HTML gives configurationText. An accepted id is returned in lower case.
    const Case cases[] = {
        {"accepted", Reply::with(201, R"({"id":"67c8770b-44f1-410a-ab9a-f9b5446f13ee"})"),
         "67c8770b-44f1-410a-ab9a-f9b5446f13ee", ""},
        {"accepted, upper case, extra members", Reply::with(201, R"({"id":"67C8770B-44F1-410A-AB9A-F9B5446F13EE","x":1})"),
         "67c8770b-44f1-410a-ab9a-f9b5446f13ee", ""},
        {"id not a UUID", Reply::with(201, R"({"id":"nope"})"), "", decodeText},
        {"id a number", Reply::with(201, R"({"id":5})"), "", decodeText},
        {"id in braces", Reply::with(201, R"({"id":"{67c8770b-44f1-410a-ab9a-f9b5446f13ee}"})"), "", decodeText},
        {"not JSON", Reply::with(201, "not json"), "", decodeText},
        {"200 with an id is a refusal", Reply::with(200, R"({"id":"67c8770b-44f1-410a-ab9a-f9b5446f13ee"})"),
         "", retryText},
        {"429 with an empty body", Reply::with(429, ""), "", rateLimitText},
        {"500 rate limited", Reply::with(500, R"({"error":"rate_limit_exceeded"})"), "", rateLimitText},
        {"401 rate limited", Reply::with(401, R"({"error":"rate_limit_exceeded"})"), "", rateLimitText},
        {"rate limit code is case-sensitive", Reply::with(500, R"({"error":"RATE_LIMIT_EXCEEDED"})"), "", retryText},
        {"401 other code", Reply::with(401, R"({"error":"bad_key"})"), "", configurationText},
        {"401 not JSON", Reply::with(401, "<html>"), "", configurationText},
        {"400 numeric code", Reply::with(400, R"({"error":42})"), "", retryText},
    };
    for (const auto& c : cases) {
        // Each row gets its own server, destroyed at the end of the iteration, so the captured
        // reference to the row stays valid for as long as the server's thread can use it.
        LoopbackHttpServer server([&](const auto&) { return c.reply; });
        const Result result = submitTo(server.url(FeedbackService::endpointPath));
        EXPECT_EQ(result.reference, c.reference) << c.name;
        EXPECT_EQ(result.error, c.error) << c.name;
    }
}

TEST(FeedbackServiceTest, TheRequestCarriesTheReportAndExactlyTheTwoHeaders) {
    LoopbackHttpServer server([](const auto&) { return Reply::with(201, R"({"id":"67c8770b-44f1-410a-ab9a-f9b5446f13ee"})"); });
    submitTo(server.url(FeedbackService::endpointPath));
    // Fatal on failure, because the next statement indexes the first request.
    ASSERT_EQ(server.requests().size(), 1u);
    const auto request = server.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/functions/v1/submit-feedback");
    // The server stores header names in lower case, so the lookups use that form whatever case the
    // client sent.
    EXPECT_EQ(request.headers.at("content-type"), "application/json");
    EXPECT_EQ(request.headers.at("apikey"), "test-key");
    EXPECT_EQ(request.headers.count("authorization"), 0u);
    const auto body = nlohmann::json::parse(request.body);
    ASSERT_TRUE(body.is_object());
    std::vector<std::string> keys;
    for (const auto& [key, value] : body.items()) {
        keys.push_back(key);
    }
    // Sorting makes the comparison independent of the order of the keys; a new key belongs at its
    // alphabetical place in the expected list.
    std::sort(keys.begin(), keys.end());
    // The whole list is compared, so an unset optional field written as null or as an empty string
    // would fail here. The extra parentheses keep the macro from splitting its arguments at the
    // commas inside the braces.
    EXPECT_EQ(keys, (std::vector<std::string>{"app_version", "build_number", "category", "client_submission_id",
                                               "message", "privacy_policy_version"}));
    EXPECT_EQ(body["category"], "bug");
    EXPECT_EQ(body["privacy_policy_version"], "2026-09-07-v2");
}

TEST(FeedbackServiceTest, OptionalFieldsAreWrittenOnlyWhenPresentWithTheReportsOwnRawValues) {
    FeedbackSubmission submission = minimalSubmission();
    submission.category = FeedbackCategory::feature;
    submission.source = FeedbackSource::geminiCLI;
    submission.expectedBehavior = "My sessions are listed";
    submission.contactEmail = "someone@example.org";
    submission.osVersion = "Debian GNU/Linux 12 (bookworm)";
    submission.architecture = "Intel";
    const auto body = nlohmann::json::parse(submission.json());
    EXPECT_EQ(body["category"], "feature");
    EXPECT_EQ(body["source"], "gemini_cli");
    EXPECT_EQ(body["expected_behavior"], "My sessions are listed");
    // An unset field must be missing altogether, not present with a null value.
    EXPECT_FALSE(body.contains("reproduction_steps"));
    submission.source = FeedbackSource::notSure;
    EXPECT_EQ(nlohmann::json::parse(submission.json())["source"], "not_sure");
}

TEST(FeedbackServiceTest, TransportFailuresKeepTheirOwnErrorsAndNothingFollowsARedirect) {
    {
        LoopbackHttpServer server([](const auto&) { return Reply::of(Reply::Kind::stall); });
        // The server holds the connection open without answering until it is destroyed, so only
        // the client's 300 ms limit can end this submission.
        const Result result = submitTo(server.url(FeedbackService::endpointPath), std::chrono::milliseconds(300));
        EXPECT_EQ(result.transportCode, CURLE_OPERATION_TIMEDOUT);
    }
    {
        LoopbackHttpServer server([](const auto&) { return Reply::of(Reply::Kind::garbage); });
        // The reply has no HTTP status line. libcurl takes that for HTTP/0.9 and, when this is not
        // allowed, reports an unsupported protocol.
        EXPECT_EQ(submitTo(server.url(FeedbackService::endpointPath)).transportCode, CURLE_UNSUPPORTED_PROTOCOL);
    }
    {
        LoopbackHttpServer server([](const auto&) { return Reply::of(Reply::Kind::endless); });
        const Result result = submitTo(server.url(FeedbackService::endpointPath));
        // libcurl gives this code when the write callback does not take all the data it was
        // handed, so the transfer stops from the client's side in the middle of the body.
        EXPECT_EQ(result.transportCode, CURLE_WRITE_ERROR);
        EXPECT_EQ(result.error, "The feedback service sent a response that is too large.");
    }
    {
        std::string closedURL;
        {
            // With 0 connections the server never accepts; it only supplies a port number. Leaving
            // the scope closes the listener, so the later connection attempt is refused.
            LoopbackHttpServer closed([](const auto&) { return Reply{}; }, 0);
            closedURL = closed.url(FeedbackService::endpointPath);
        }
        EXPECT_EQ(submitTo(closedURL).transportCode, CURLE_COULDNT_CONNECT);
    }
    {
        // Declared before the redirecting server, whose script uses it, so it is also destroyed
        // after that server's thread has ended.
        LoopbackHttpServer elsewhere([](const auto&) { return Reply::with(201, "{}"); });
        LoopbackHttpServer server([&](const auto&) {
            // A client that followed a 307 would repeat the POST with its body at the new address.
            // Here the status counts as one more answer other than 201, hence retryText.
            return Reply::with(307, "", {{"Location", elsewhere.url("/steal")}});
        });
        EXPECT_EQ(submitTo(server.url(FeedbackService::endpointPath)).error, retryText);
        EXPECT_EQ(elsewhere.connectionsAccepted(), 0) << "the key never goes to another host";
    }
}

TEST(FeedbackServiceTest, TheApplicationsTransportSpeaksHttpsOnly) {
    LoopbackHttpServer server([](const auto&) { return Reply::with(201); });
    const Result result = submitTo(server.url(FeedbackService::endpointPath), std::chrono::seconds(5), "https");
    EXPECT_EQ(result.transportCode, CURLE_UNSUPPORTED_PROTOCOL);
    // The unreadable reply in the previous test ends in the same curl code; the missing connection
    // shows that here the scheme was refused before anything was sent.
    EXPECT_EQ(server.connectionsAccepted(), 0);
}

TEST(FeedbackServiceTest, SendingNeedsAnHttpsAddressAndAKeyThatCannotAddAHeaderLine) {
    struct Case {
        const char* name;
        FeedbackConfiguration configuration;
        bool canSend;
    };
    // The first two values are the service address and its key. A carriage return or line feed in
    // the key would end the apikey header line early, so either one rules out sending.
    const Case cases[] = {
        {"configured", {"https://example.org", "key", "", ""}, true},
        {"nothing configured", {"", "", "", ""}, false},
        {"plain http", {"http://example.org", "key", "", ""}, false},
        {"key with a line feed", {"https://example.org", "key\nX-Evil: 1", "", ""}, false},
        {"key with a carriage return", {"https://example.org", "key\r", "", ""}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.configuration.canSend(), c.canSend) << c.name;
    }
    // The third value is the base to which "/privacy" is appended; when it is empty there is no
    // address at all.
    EXPECT_EQ((FeedbackConfiguration{"", "", "https://example.org", ""}.privacyPolicyURL()), "https://example.org/privacy");
    EXPECT_EQ((FeedbackConfiguration{"", "", "", ""}.privacyPolicyURL()), std::nullopt);
}

TEST(FeedbackServiceTest, TheConfiguredServicePostsOverHttpsToTheEndpointWithinTwentySeconds) {
    // The address ends in a slash on purpose: the expected URL below has a single slash before
    // "functions".
    const auto service = FeedbackService::configured({"https://feedback.example.org/", "publishable", "", ""});
    ASSERT_TRUE(service.has_value());
    // makeRequest only builds the request, so the timeout and headers can be compared without a
    // network.
    const HttpRequest request = service->makeRequest(minimalSubmission());
    EXPECT_EQ(request.url, "https://feedback.example.org/functions/v1/submit-feedback");
    EXPECT_EQ(request.timeout, std::chrono::seconds(20));
    EXPECT_EQ(request.headers, (std::vector<std::pair<std::string, std::string>>{
                                   {"Content-Type", "application/json"}, {"apikey", "publishable"}}));
    // An unusable configuration yields no service at all rather than one that fails on submit. The
    // second case shows that the last two values alone do not enable sending.
    EXPECT_FALSE(FeedbackService::configured({"http://feedback.example.org", "publishable", "", ""}).has_value());
    EXPECT_FALSE(FeedbackService::configured({"", "", "https://example.org", "help@example.org"}).has_value());

    // At a local address it opens with a TLS handshake record, never with a plain request.
    FirstByteListener listener;
    const auto local = FeedbackService::configured({listener.address(), "publishable", "", ""});
    ASSERT_TRUE(local.has_value());
    EXPECT_EQ(local->endpoint(), listener.address() + "/functions/v1/submit-feedback");
    EXPECT_THROW(local->submit(minimalSubmission()), HttpTransportError);
    // A TLS record starts with its content type, 0x16 for a handshake; a plain POST would have
    // started with 'P', 0x50.
    EXPECT_EQ(listener.firstByte(), 0x16);
}

TEST(FeedbackServiceTest, VocabulariesAcceptExactlyTheirRawValuesAndTrimmingKeepsInnerSpace) {
    EXPECT_EQ(feedbackCategory("bug"), FeedbackCategory::bug);
    EXPECT_EQ(feedbackCategory("Bug"), std::nullopt);
    EXPECT_EQ(feedbackSource("claude_code"), FeedbackSource::claudeCode);
    EXPECT_EQ(feedbackSource("claude-code"), std::nullopt);
    // U+2028, the line separator, counts as blank too. It takes several bytes in UTF-8, so
    // trimming cannot look at single ASCII characters only.
    EXPECT_EQ(trimmedNonEmpty(" \n\t \u2028"), std::nullopt);
    EXPECT_EQ(trimmedNonEmpty("  two words \n"), "two words");
}

}  // namespace
}  // namespace vellowstrand
