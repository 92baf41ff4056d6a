#include "tests/support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstring>

namespace {

const char* Reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 404:
        return "Not Found";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// The value of a header in the request head, matched without regard to case.
std::string Header(const std::string& head, const std::string& name) {
    std::string lower = head;
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const size_t at = lower.find("\r\n" + name + ":");
    if (at == std::string::npos) {
        return {};
    }
    const size_t start = head.find_first_not_of(' ', at + 3 + name.size());
    const size_t end = head.find("\r\n", start);
    return head.substr(start, end - start);
}

} // namespace

TLoopbackHttpServer::TLoopbackHttpServer(Handler handler) : handler_(std::move(handler)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t size = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(listener_, 8) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ADD_FAILURE() << "no loopback server: " << std::strerror(errno);
        return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
}

TLoopbackHttpServer::~TLoopbackHttpServer() {
    {
        std::lock_guard lock(lock_);
        stop_ = true;
    }
    stopped_.notify_all();
    if (listener_ >= 0) {
        shutdown(listener_, SHUT_RDWR);
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    if (listener_ >= 0) {
        close(listener_);
    }
}

std::string TLoopbackHttpServer::Url() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::vector<TServedRequest> TLoopbackHttpServer::Requests() const {
    std::lock_guard lock(lock_);
    return requests_;
}

void TLoopbackHttpServer::Serve() {
    while (!stop_) {
        const int connection = accept(listener_, nullptr, nullptr);
        if (connection < 0) {
            continue; // woken by the shutdown, or a failed accept
        }
        Answer(connection);
        close(connection);
    }
}

void TLoopbackHttpServer::Answer(int connection) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0) {
            return;
        }
        head.append(buffer, static_cast<size_t>(got));
    }
    TServedRequest request;
    const size_t space = head.find(' ');
    request.target = head.substr(space + 1, head.find(' ', space + 1) - space - 1);
    request.userAgent = Header(head, "user-agent");
    request.at = std::chrono::steady_clock::now();
    int index = 0;
    {
        std::lock_guard lock(lock_);
        index = static_cast<int>(requests_.size());
        requests_.push_back(request);
    }
    const TServedAnswer answer = handler_(request, index);
    {
        std::unique_lock lock(lock_);
        if (stopped_.wait_for(lock, answer.delay, [this] { return stop_.load(); })) {
            return;
        }
    }
    const std::string reply = "HTTP/1.1 " + std::to_string(answer.status) + " " +
                              Reason(answer.status) +
                              "\r\nContent-Type: application/json\r\nContent-Length: " +
                              std::to_string(answer.body.size()) + "\r\n" + answer.extraHeaders +
                              "Connection: close\r\n\r\n" + answer.body;
    size_t sent = 0;
    while (sent < reply.size()) {
        const ssize_t n = send(connection, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return;
        }
        sent += static_cast<size_t>(n);
    }
}
