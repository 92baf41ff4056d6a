#include "lookup/TitleLookup.h"

#include "lookup/HttpGet.h"

#include "platform/TempFiles.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// A disc ID is 28 characters of the URL-safe alphabet: nothing else goes into a URL or a path.
bool ValidDiscId(const std::string& id) {
    return id.size() == 28 && std::all_of(id.begin(), id.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '_' || c == '-';
           });
}

std::string CachePath(const TLookupSettings& settings, const std::string& discId) {
    return settings.cacheFolder + "/musicbrainz-" + discId + ".json";
}

std::optional<std::string> ReadCache(const TLookupSettings& settings, const std::string& discId) {
    if (settings.cacheFolder.empty()) {
        return std::nullopt;
    }
    const std::string path = CachePath(settings, discId);
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error || !std::filesystem::is_regular_file(path, error) || size > MaxAnswerBytes) {
        return std::nullopt;
    }
    std::ifstream file(path, std::ios::binary);
    std::string bytes(static_cast<size_t>(size), '\0');
    if (!file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
        return std::nullopt;
    }
    return bytes;
}

// Keeps an answer that gave titles; a cache that cannot be written only costs a request later.
void WriteCache(const TLookupSettings& settings, const std::string& discId,
                const std::string& body) {
    std::error_code error;
    if (settings.cacheFolder.empty() ||
        (std::filesystem::create_directories(settings.cacheFolder, error), error)) {
        return;
    }
    try {
        TTempFile file(settings.cacheFolder, "vozodaz", ".json");
        std::ofstream out(file.Path(), std::ios::binary | std::ios::trunc);
        out.write(body.data(), static_cast<std::streamsize>(body.size()));
        out.close();
        if (out)
            file.CommitTo(CachePath(settings, discId));
    } catch (const std::exception&) {
        // The temporary file, if it was made, is gone with its guard.
    }
}

// Waits, a little at a time so that a cancel ends the wait; false when cancelled.
bool Wait(Clock::duration span, const std::atomic<bool>* cancel) {
    const Clock::time_point end = Clock::now() + span;
    while (Clock::now() < end) {
        if (cancel && cancel->load()) {
            return false;
        }
        std::this_thread::sleep_for(
            std::min<Clock::duration>(end - Clock::now(), std::chrono::milliseconds(20)));
    }
    return !(cancel && cancel->load());
}

// One request at a time per process, and the service's spacing between their starts.
std::mutex requestLock;
std::optional<Clock::time_point> lastRequest;

THttpAnswer Request(const THttpRequest& http, std::chrono::milliseconds spacing,
                    const std::atomic<bool>* cancel) {
    std::lock_guard lock(requestLock);
    if (lastRequest && !Wait(*lastRequest + spacing - Clock::now(), cancel)) {
        THttpAnswer cancelled;
        cancelled.failure = "cancelled";
        cancelled.cancelled = true;
        return cancelled;
    }
    THttpAnswer answer = HttpGet(http);
    // Counted from the end of the exchange, so that the service sees the spacing too.
    lastRequest = Clock::now();
    return answer;
}

TLookupResult FromAnswer(const TDiscAnswer& answer) {
    TLookupResult result;
    result.titles = answer.titles;
    result.releases = answer.matchingReleases;
    if (!answer.titles) {
        result.problem = TLookupProblem::BadAnswer;
        result.detail = answer.problem;
    }
    return result;
}

TLookupResult Failed(TLookupProblem problem, std::string detail = {}) {
    TLookupResult result;
    result.problem = problem;
    result.detail = std::move(detail);
    return result;
}

TCoverResult NoCover(TCoverProblem problem) {
    TCoverResult result;
    result.problem = problem;
    return result;
}

} // namespace

TLookupSettings LookupSettingsFromEnvironment() {
    TLookupSettings settings;
    auto variable = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value != nullptr ? value : "");
    };
    std::string service = variable("VOZODAZ_MUSICBRAINZ_URL");
    while (!service.empty() && service.back() == '/') {
        service.pop_back();
    }
    if (!service.empty()) {
        settings.serviceUrl = service;
    }
    std::string cache = variable("XDG_CACHE_HOME");
    if (cache.empty() || cache.front() != '/') {
        const std::string home = variable("HOME");
        cache = home.empty() ? std::string() : home + "/.cache";
    }
    if (!cache.empty()) {
        settings.cacheFolder = cache + "/vozodaz";
    }
    return settings;
}

std::string LookupUserAgent() {
    return std::string("vozodaz/") + VOZODAZ_VERSION + " ( " + VOZODAZ_CONTACT + " )";
}

TLookupResult LookUpDiscTitles(const std::string& discId, const TLookupSettings& settings,
                               const std::atomic<bool>* cancel) {
    if (!ValidDiscId(discId)) {
        return Failed(TLookupProblem::NoDiscId);
    }
    if (std::optional<std::string> cached = ReadCache(settings, discId)) {
        const TDiscAnswer answer = ReadDiscAnswer(*cached, discId);
        if (answer.titles) {
            TLookupResult result = FromAnswer(answer);
            result.fromCache = true;
            return result;
        }
    }

    THttpRequest http;
    http.url =
        settings.serviceUrl + "/ws/2/discid/" + discId + "?inc=recordings+artist-credits&fmt=json";
    http.userAgent = LookupUserAgent();
    http.timeout = settings.timeout;
    http.maxBytes = MaxAnswerBytes;
    http.cancel = cancel;
    for (int attempt = 1;; ++attempt) {
        const THttpAnswer answer = Request(http, settings.spacing, cancel);
        if (answer.cancelled) {
            return Failed(TLookupProblem::Cancelled);
        }
        if (answer.timedOut) {
            return Failed(TLookupProblem::Timeout,
                          std::to_string((settings.timeout.count() + 999) / 1000));
        }
        if (!answer.failure.empty()) {
            return Failed(TLookupProblem::NoAnswer, answer.failure);
        }
        if (answer.status == 200) {
            const TDiscAnswer read = ReadDiscAnswer(answer.body, discId);
            if (read.titles) {
                WriteCache(settings, discId, answer.body);
            }
            return FromAnswer(read);
        }
        if (answer.status == 404) {
            return Failed(TLookupProblem::NotKnown);
        }
        if (answer.status != 503 || attempt >= settings.attempts) {
            return Failed(TLookupProblem::HttpError, std::to_string(answer.status));
        }
        // Busy: the next request waits for the Retry-After the service gave, within reason.
        const auto retryAfter = std::clamp<std::chrono::milliseconds>(
            answer.retryAfter.value_or(std::chrono::seconds(1)), settings.spacing,
            std::max(settings.spacing, std::chrono::milliseconds(5000)));
        if (!Wait(retryAfter - settings.spacing, cancel)) {
            return Failed(TLookupProblem::Cancelled);
        }
    }
}

TTitleLookup::TTitleLookup(std::string discId, TLookupSettings settings,
                           std::optional<TCoverSettings> cover)
    : result_(
          std::async(std::launch::async, [this, id = std::move(discId), s = std::move(settings)] {
              return LookUpDiscTitles(id, s, &cancel_);
          }).share()) {
    if (cover)
        cover_ = std::async(std::launch::async, [this, titles = result_, c = std::move(*cover)] {
            const TLookupResult& found = titles.get();
            if (!found.titles || cancel_)
                return NoCover(cancel_ ? TCoverProblem::Cancelled : TCoverProblem::NoRelease);
            return LookUpFrontCover(found.titles->releaseId, c, &cancel_);
        });
}

TTitleLookup::~TTitleLookup() {
    cancel_ = true;
    if (cover_.valid())
        cover_.wait();
    if (result_.valid())
        result_.wait();
}

bool TTitleLookup::Finished() const {
    return taken_ || result_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

TLookupResult TTitleLookup::Result() {
    if (taken_)
        return {};
    taken_ = true;
    return result_.get();
}

bool TTitleLookup::CoverFinished() const {
    return !cover_.valid() || cover_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

TCoverResult TTitleLookup::CoverResult() {
    if (!cover_.valid())
        return NoCover(TCoverProblem::NoRelease);
    return cover_.get();
}
