/*
 * Declares a scripted HTTP peer for tests. The test passes a function from Request to Reply, sends
 * its client to url(), and afterwards looks at requests() and connectionsAccepted(). The
 * connection count is atomic and the request list has a mutex beside it, because the server's own
 * thread and the test's thread both have a use for them.
 */
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vellowstrand::testing {

// An HTTP/1.1 server on 127.0.0.1 for the client's tests: one thread, a bounded number of
// connections, each answered by the script; it stops itself when destroyed.
class LoopbackHttpServer {
public:
    struct Request {
        std::string method;
        std::string path;
        std::map<std::string, std::string> headers;  // names in lower case
        std::string body;
    };

    struct Reply {
        enum class Kind { answer, stall, garbage, endless };
        Kind kind = Kind::answer;
        int status = 200;
        std::string body;
        // A list of pairs keeps the given order and lets a name occur twice, which the map in
        // Request cannot.
        std::vector<std::pair<std::string, std::string>> headers;

        static Reply with(int status, std::string body = {},
                          std::vector<std::pair<std::string, std::string>> headers = {}) {
            Reply reply;
            reply.status = status;
            reply.body = std::move(body);
            reply.headers = std::move(headers);
            return reply;
        }
        // Status, body and headers keep their defaults, so of(Kind::stall) still carries status
        // 200 and an empty body.
        static Reply of(Kind kind) {
            Reply reply;
            reply.kind = kind;
            return reply;
        }
    };

    explicit LoopbackHttpServer(std::function<Reply(const Request&)> script, int connections = 1);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path) const;
    std::vector<Request> requests() const;
    int connectionsAccepted() const { return accepted_; }

private:
    void serve(int connections);
    void answer(int client);

    std::function<Reply(const Request&)> script_;
    int listener_ = -1;
    int port_ = 0;
    int wake_[2] = {-1, -1};
    std::atomic<int> accepted_ = 0;
    // Mutable so that a const method such as requests() can lock it.
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
    std::thread thread_;
};

}  // namespace vellowstrand::testing
