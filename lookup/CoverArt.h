#pragma once
// The front cover of a release from the Cover Art Archive, for the intro's tags: one request for
// a 500-pixel picture, checked as a JPEG or PNG by its header and kept in the titles lookup's
// cache, so that a release is asked for once. Never in the way: whatever goes wrong gives no
// cover and a reason, never an exception.

#include "tags/CoverImage.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <string>

// Longest picture taken from the service; its 500-pixel pictures are a few hundred kilobytes.
inline constexpr size_t MaxCoverDownloadBytes = 4 << 20;

struct TCoverSettings {
    // The service's address without a trailing slash.
    std::string serviceUrl = "https://coverartarchive.org";
    // Folder of cached pictures; empty: no cache.
    std::string cacheFolder;
    // Longest wait for the picture, redirects included.
    std::chrono::milliseconds timeout{5000};
    size_t maxBytes = MaxCoverDownloadBytes;
};

// The service from VOZODAZ_COVERART_URL (default https://coverartarchive.org), the cache folder
// of the titles lookup.
TCoverSettings CoverSettingsFromEnvironment();

// Why there is no cover.
enum class TCoverProblem {
    None,       // a cover came
    NoRelease,  // no release to ask for: the titles lookup found none, or its ID is malformed
    NoAnswer,   // no whole answer came: no connection, an answer too large (detail)
    Timeout,    // no answer within the timeout (detail: its seconds)
    NotKnown,   // the release has no front cover there (HTTP 404)
    HttpError,  // another HTTP status (detail: the status)
    NotAnImage, // the answer is neither a JPEG nor a PNG
    Cancelled,
};

struct TCoverResult {
    std::optional<TCoverImage> cover;
    TCoverProblem problem = TCoverProblem::None;
    // In the user's language; for a network failure we have no words of our own for, the network
    // library's (English).
    std::string detail;
    bool fromCache = false;
};

// GET <service>/release/<releaseId>/front-500, following the service's redirects to where the
// picture is stored: the cache first, else the service. Blocks for at most about the timeout;
// a set cancel flag ends it early without a cover.
TCoverResult LookUpFrontCover(const std::string& releaseId, const TCoverSettings& settings,
                              const std::atomic<bool>* cancel = nullptr);
