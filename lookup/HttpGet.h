#pragma once
// One HTTP(S) GET, blocking, for the titles lookup.

#include <atomic>
#include <chrono>
#include <optional>
#include <string>

struct THttpAnswer {
    long status = 0;        // HTTP status, 0 when no answer came
    std::string body;       // at most the request's maxBytes
    std::string failure;    // why no (whole) answer came: no connection, timeout, too large…
    bool timedOut = false;  // the failure is the request's timeout
    bool cancelled = false; // the failure is the request's cancel flag
    std::optional<std::chrono::seconds> retryAfter; // a Retry-After header in seconds
};

struct THttpRequest {
    std::string url;
    std::string userAgent;
    std::chrono::milliseconds timeout{5000}; // for the whole exchange, connecting included
    size_t maxBytes = 1 << 20;               // a longer body is a failure
    // Checked while the exchange runs; once set, the exchange ends as a failure.
    const std::atomic<bool>* cancel = nullptr;
    // Redirects to other http or https URLs are followed, a few at most.
    bool followRedirects = false;
};

// Only http and https URLs are fetched; redirects are not followed unless the request says so.
THttpAnswer HttpGet(const THttpRequest& request);
