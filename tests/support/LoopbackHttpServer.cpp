/*
 * Serves scripted replies over plain HTTP on a loopback port, from one background thread that
 * handles connections one after another. For each connection the thread reads a full request,
 * records it, asks the script for a reply and then sends it, stalls or misbehaves as the reply's
 * kind says. A wake pipe ends the waits: the destructor writes one byte to it and joins the
 * thread. The recorded requests are shared with the test thread under a mutex.
 */
#include "support/LoopbackHttpServer.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace vellowstrand::testing {

namespace {

std::string lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char character) { return static_cast<char>(std::tolower(character)); });
    return text;
}

void sendAll(int socket, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
        // that would end the test program. This matters for the endless reply, which the client
        // cuts off.
        const ssize_t written = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (written <= 0) {
            return;
        }
        sent += static_cast<size_t>(written);
    }
}

// Waits until `socket` is readable or the wake pipe says stop; false when stopping.
bool waitReadable(int socket, int wake) {
    pollfd fds[2] = {{socket, POLLIN, 0}, {wake, POLLIN, 0}};
    // Waits without a time limit. Stopping wins when both are ready, and since the wake byte is
    // never read, every later call returns false as well.
    return ::poll(fds, 2, -1) > 0 && (fds[1].revents & POLLIN) == 0;
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer(std::function<Reply(const Request&)> script, int connections)
    : script_(std::move(script)) {
    // Port 0 lets the kernel choose, so servers can run side by side. Clients can connect before
    // the thread reaches accept, as the listening socket queues them.
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listener_, 4) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(wake_, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this, connections] { serve(connections); });
}

// The order matters: the byte releases the thread from its poll, the join waits until it has left,
// and only then are the descriptors it was using closed.
LoopbackHttpServer::~LoopbackHttpServer() {
    const char stop = 's';
    [[maybe_unused]] const ssize_t written = ::write(wake_[1], &stop, 1);
    thread_.join();
    for (const int descriptor : {listener_, wake_[0], wake_[1]}) {
        ::close(descriptor);
    }
}

std::string LoopbackHttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void LoopbackHttpServer::serve(int connections) {
    for (int served = 0; served < connections; ++served) {
        if (!waitReadable(listener_, wake_[0])) {
            return;
        }
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            return;
        }
        // Counted before the request is read, so a client that connects and sends nothing is still
        // seen.
        ++accepted_;
        answer(client);
        ::close(client);
    }
}

void LoopbackHttpServer::answer(int client) {
    std::string bytes;
    size_t headerEnd = std::string::npos;
    Request request;
    size_t bodyLength = 0;
    char buffer[4096];
    while (true) {
        // The 4 is the blank line's "\r\n\r\n". With headerEnd at 100 and a body of 20 bytes,
        // reading goes on until 124 bytes are there, however they were split over the receives.
        if (headerEnd != std::string::npos && bytes.size() >= headerEnd + 4 + bodyLength) {
            break;
        }
        if (!waitReadable(client, wake_[0])) {
            return;
        }
        const ssize_t received = ::recv(client, buffer, sizeof(buffer), 0);
        if (received <= 0) {
            return;
        }
        bytes.append(buffer, static_cast<size_t>(received));
        // The assignment inside the condition makes this block run once, on the receive that
        // completes the header.
        if (headerEnd == std::string::npos && (headerEnd = bytes.find("\r\n\r\n")) != std::string::npos) {
            const std::string head = bytes.substr(0, headerEnd);
            size_t lineEnd = head.find("\r\n");
            const std::string requestLine = head.substr(0, lineEnd);
            request.method = requestLine.substr(0, requestLine.find(' '));
            const size_t pathStart = requestLine.find(' ') + 1;
            request.path = requestLine.substr(pathStart, requestLine.find(' ', pathStart) - pathStart);
            // lineEnd stands at the line break before the next header. For "POST /a
            // HTTP/1.1\r\nHost: x" it starts at 16, the line is taken from 18, and as no further
            // break is found the loop ends after "Host: x".
            while (lineEnd != std::string::npos && lineEnd < head.size()) {
                const size_t next = head.find("\r\n", lineEnd + 2);
                const std::string line = head.substr(lineEnd + 2, next == std::string::npos ? std::string::npos
                                                                                            : next - lineEnd - 2);
                const size_t colon = line.find(':');
                if (colon != std::string::npos) {
                    request.headers[lowercase(line.substr(0, colon))] = line.substr(line.find_first_not_of(' ', colon + 1));
                }
                lineEnd = next;
            }
            if (const auto length = request.headers.find("content-length"); length != request.headers.end()) {
                // Without this header the length stays 0 and the request is complete at the blank
                // line.
                bodyLength = std::stoul(length->second);
            }
        }
    }
    request.body = bytes.substr(headerEnd + 4, bodyLength);
    {
        std::lock_guard lock(mutex_);
        // Recorded before any reply is sent, so a client that has its answer finds the request in
        // requests().
        requests_.push_back(request);
    }
    const Reply reply = script_(request);
    switch (reply.kind) {
        case Reply::Kind::stall:
            // Passing the wake pipe for both sockets leaves nothing to wait for but the
            // destructor.
            waitReadable(wake_[0], wake_[0]);
            return;
        case Reply::Kind::garbage:
            sendAll(client, "HELLO\r\n");
            return;
        case Reply::Kind::endless: {
            // No Content-Length is given, so the body lasts until the connection closes and the
            // client cannot know its size in advance.
            sendAll(client, "HTTP/1.1 500 Internal Server Error\r\nContent-Type: application/json\r\n\r\n");
            const std::string chunk(64 * 1024, ' ');
            for (int sent = 0; sent < 64; ++sent) {  // 4 MiB, well past any cap, then give up
                sendAll(client, chunk);
            }
            return;
        }
        case Reply::Kind::answer:
            break;
    }
    // The length is computed from the body, so a script need not supply it; each connection
    // carries one request and is then closed.
    std::string response = "HTTP/1.1 " + std::to_string(reply.status) + " Status\r\nContent-Length: " +
                           std::to_string(reply.body.size()) + "\r\nConnection: close\r\n";
    for (const auto& [name, value] : reply.headers) {
        response += name + ": " + value + "\r\n";
    }
    sendAll(client, response + "\r\n" + reply.body);
}

}  // namespace vellowstrand::testing
