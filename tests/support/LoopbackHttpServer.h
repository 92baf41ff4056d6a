#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests: it answers each request on its own port with
// what the test's handler says, after the handler's delay, and records every request.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct TServedRequest {
    std::string target; // path and query
    std::string userAgent;
    std::chrono::steady_clock::time_point at;
};

struct TServedAnswer {
    TServedAnswer(int status_ = 200, std::string body_ = {}, std::string extraHeaders_ = {},
                  std::chrono::milliseconds delay_ = std::chrono::milliseconds(0))
        : status(status_), body(std::move(body_)), extraHeaders(std::move(extraHeaders_)),
          delay(delay_) {}

    int status;
    std::string body;
    std::string extraHeaders;        // complete "Name: value\r\n" lines
    std::chrono::milliseconds delay; // before anything is sent
};

class TLoopbackHttpServer {
  public:
    using Handler = std::function<TServedAnswer(const TServedRequest&, int index)>;

    explicit TLoopbackHttpServer(Handler handler);
    ~TLoopbackHttpServer();
    TLoopbackHttpServer(const TLoopbackHttpServer&) = delete;
    TLoopbackHttpServer& operator=(const TLoopbackHttpServer&) = delete;

    // http://127.0.0.1:<port>
    std::string Url() const;
    std::vector<TServedRequest> Requests() const;

  private:
    void Serve();
    void Answer(int connection);

    Handler handler_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex lock_;
    std::condition_variable stopped_;
    std::vector<TServedRequest> requests_;
    std::thread thread_;
};
