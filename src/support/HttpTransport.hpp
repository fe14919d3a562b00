#pragma once

#include <chrono>
#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vellowstrand {

struct HttpRequest {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::chrono::milliseconds timeout{20000};
};

struct HttpResponse {
    // None when the answer was not HTTP.
    std::optional<long> status;
    std::string body;
};

// A request that never got an HTTP answer: no connection, a time-out, a TLS failure, a body
// beyond the cap.
class HttpTransportError : public std::exception {
public:
    HttpTransportError(int code, std::string description) : code_(code), description_(std::move(description)) {}
    const char* what() const noexcept override { return description_.c_str(); }
    int code() const { return code_; }

private:
    int code_;
    std::string description_;
};

// Sends one POST and waits for the whole answer; blocking, so never on the UI thread.
class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    virtual HttpResponse post(const HttpRequest& request) = 0;
};

// libcurl, restricted to the given protocols ("https" for the application), never following a
// redirect (the key header would go to another host), with the answer's body capped.
class CurlHttpTransport : public HttpTransport {
public:
    static constexpr std::size_t defaultBodyLimit = 1024 * 1024;

    explicit CurlHttpTransport(std::string protocols = "https", std::size_t bodyLimit = defaultBodyLimit);
    HttpResponse post(const HttpRequest& request) override;

private:
    std::string protocols_;
    std::size_t bodyLimit_;
};

}  // namespace vellowstrand
