#pragma once
// Titles of a disc from the MusicBrainz web service, kept in a cache so that a disc is asked for
// once. Never in the way: whatever goes wrong (no network, a timeout, an HTTP error, a malformed
// answer) gives no titles and a reason, never an exception.

#include "lookup/CoverArt.h"
#include "lookup/DiscAnswer.h"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct TLookupSettings {
    // The service's address without a trailing slash, such as https://musicbrainz.org.
    std::string serviceUrl = "https://musicbrainz.org";
    // Folder of cached answers; empty: no cache.
    std::string cacheFolder;
    // Longest wait for one answer.
    std::chrono::milliseconds timeout{5000};
    // Least time between two requests of this process (the service asks for one a second).
    std::chrono::milliseconds spacing{1000};
    // Requests for one disc at most: a busy service (503) is asked again after its Retry-After,
    // at least the spacing and at most a few seconds.
    int attempts = 2;
};

// The service from VOZODAZ_MUSICBRAINZ_URL (default https://musicbrainz.org) and the cache in
// $XDG_CACHE_HOME/vozodaz (default ~/.cache/vozodaz).
TLookupSettings LookupSettingsFromEnvironment();

// "vozodaz/<version> ( <contact> )", as the service asks clients to name themselves.
std::string LookupUserAgent();

// Why a lookup gave no titles.
enum class TLookupProblem {
    None,      // titles came
    NoDiscId,  // the disc ID is not one the service could know
    NoAnswer,  // no whole answer came: no connection, an answer too large (detail)
    Timeout,   // no answer within the timeout (detail: its seconds)
    NotKnown,  // the service does not know the disc (HTTP 404)
    HttpError, // another HTTP status (detail: the status)
    BadAnswer, // an answer that gave no titles: not JSON, no release holding the disc… (detail)
    Cancelled,
};

struct TLookupResult {
    std::optional<TDiscTitles> titles;
    TLookupProblem problem = TLookupProblem::None;
    // What went wrong, in the user's language; for a network failure we have no words of our own
    // for, the network library's (English).
    std::string detail;
    // Releases on the service that hold the disc; with more than one, titles is the first's.
    int releases = 0;
    bool fromCache = false;
};

// Looks the disc up: the cache first, else the service. Blocks for at most about
// attempts × (timeout + a few seconds); a set cancel flag ends it early without titles.
TLookupResult LookUpDiscTitles(const std::string& discId, const TLookupSettings& settings,
                               const std::atomic<bool>* cancel = nullptr);

// LookUpDiscTitles on a thread of its own, so that the capture goes on meanwhile; with cover
// settings, the front cover of the release the titles came from follows on another.
class TTitleLookup {
  public:
    TTitleLookup(std::string discId, TLookupSettings settings,
                 std::optional<TCoverSettings> cover = std::nullopt);
    // Cancels a lookup still running and waits for its threads.
    ~TTitleLookup();
    TTitleLookup(const TTitleLookup&) = delete;
    TTitleLookup& operator=(const TTitleLookup&) = delete;

    bool Finished() const;
    // Waits for the end of the lookup; once only.
    TLookupResult Result();
    // Whether the cover's lookup is over (or was never asked for).
    bool CoverFinished() const;
    // Waits for the cover; once only. NoRelease when the titles gave no release (or no cover was
    // asked for).
    TCoverResult CoverResult();
    void Cancel() { cancel_ = true; }

  private:
    std::atomic<bool> cancel_{false};
    std::shared_future<TLookupResult> result_;
    bool taken_ = false;
    std::future<TCoverResult> cover_;
};
