/*
 * Sends one POST through libcurl's easy interface and gathers the answer in memory. Each post()
 * makes its own handle, header list and sink, and only reads the transport's members. During
 * curl_easy_perform() libcurl passes the body to appendBody() in pieces; a refused piece comes
 * back as a failure code, which describe() words for the exception. An HTTP error status is no
 * failure here: it is returned as a response.
 */
#include "support/HttpTransport.hpp"

#include <curl/curl.h>

#include <memory>

namespace vellowstrand {

namespace {

struct BodySink {
    std::string body;
    std::size_t limit = 0;
    bool overflowed = false;
};

extern "C" size_t appendBody(char* data, size_t size, size_t count, void* context) {
    auto* sink = static_cast<BodySink*>(context);
    const size_t bytes = size * count;
    // A piece that would pass the limit is refused whole. With a limit of 1048576 and 1048570
    // bytes held, 6 more fit and 7 stop the transfer.
    if (sink->body.size() + bytes > sink->limit) {
        sink->overflowed = true;
        return 0;  // makes libcurl stop with a write error
    }
    sink->body.append(data, bytes);
    return bytes;
}

std::string describe(CURLcode code, bool overflowed) {
    // Tested before the code, which in this case is a general write error that says nothing about
    // size.
    if (overflowed) {
        return "The feedback service sent a response that is too large.";
    }
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return "The request timed out.";
        case CURLE_COULDNT_RESOLVE_HOST:
            return "A server with the specified hostname could not be found.";
        case CURLE_COULDNT_CONNECT:
            return "Could not connect to the server.";
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
            return "A TLS error caused the secure connection to fail.";
        default:
            return curl_easy_strerror(code);
    }
}

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

CurlHttpTransport::CurlHttpTransport(std::string protocols, std::size_t bodyLimit)
    : protocols_(std::move(protocols)), bodyLimit_(bodyLimit) {}

HttpResponse CurlHttpTransport::post(const HttpRequest& request) {
    std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
    if (!handle) {
        throw HttpTransportError(CURLE_FAILED_INIT, curl_easy_strerror(CURLE_FAILED_INIT));
    }
    std::unique_ptr<curl_slist, HeaderListDeleter> headers;
    for (const auto& [name, value] : request.headers) {
        const std::string line = name + ": " + value;
        // curl_slist_append() copies the line and returns the head of the list, so the temporary
        // may go after each turn; the first turn passes null, which starts a new list.
        headers.reset(curl_slist_append(headers.release(), line.c_str()));
    }
    BodySink sink;
    sink.limit = bodyLimit_;
    CURL* curl = handle.get();
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols_.c_str());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for time-outs, which is unsafe in a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // The limit spans the whole transfer, connecting included, not each step.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // libcurl keeps this pointer without copying, so the request must stay unchanged until the
    // transfer ends. The explicit size below lets the body contain null bytes.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    const CURLcode code = curl_easy_perform(curl);
    if (code != CURLE_OK) {
        throw HttpTransportError(code, describe(code, sink.overflowed));
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    HttpResponse response;
    // libcurl reports 0 when no response code was received; that becomes an absent status.
    if (status > 0) {
        response.status = status;
    }
    response.body = std::move(sink.body);
    return response;
}

}  // namespace vellowstrand
