#include "lookup/TitleLookup.h"

#include "lookup/HttpGet.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QString>

#include <algorithm>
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

QString CachePath(const TLookupSettings& settings, const std::string& discId) {
    return QString::fromStdString(settings.cacheFolder) + QStringLiteral("/musicbrainz-") +
           QString::fromStdString(discId) + QStringLiteral(".json");
}

std::optional<std::string> ReadCache(const TLookupSettings& settings, const std::string& discId) {
    if (settings.cacheFolder.empty()) {
        return std::nullopt;
    }
    QFile file(CachePath(settings, discId));
    if (!file.open(QIODevice::ReadOnly) || file.size() > static_cast<qint64>(MaxAnswerBytes)) {
        return std::nullopt;
    }
    const QByteArray bytes = file.read(static_cast<qint64>(MaxAnswerBytes));
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// Keeps an answer that gave titles; a cache that cannot be written only costs a request later.
void WriteCache(const TLookupSettings& settings, const std::string& discId,
                const std::string& body) {
    if (settings.cacheFolder.empty() ||
        !QDir().mkpath(QString::fromStdString(settings.cacheFolder))) {
        return;
    }
    QSaveFile file(CachePath(settings, discId));
    if (file.open(QIODevice::WriteOnly) &&
        file.write(body.data(), static_cast<qint64>(body.size())) ==
            static_cast<qint64>(body.size())) {
        file.commit();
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

} // namespace

TLookupSettings LookupSettingsFromEnvironment() {
    TLookupSettings settings;
    QString service = qEnvironmentVariable("VOZODAZ_MUSICBRAINZ_URL");
    while (service.endsWith(QLatin1Char('/'))) {
        service.chop(1);
    }
    if (!service.isEmpty()) {
        settings.serviceUrl = service.toStdString();
    }
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (!QDir::isAbsolutePath(cache)) {
        const QString home = qEnvironmentVariable("HOME");
        cache = home.isEmpty() ? QString() : home + QStringLiteral("/.cache");
    }
    if (!cache.isEmpty()) {
        settings.cacheFolder = (cache + QStringLiteral("/vozodaz")).toStdString();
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

TTitleLookup::TTitleLookup(std::string discId, TLookupSettings settings)
    : result_(
          std::async(std::launch::async, [this, id = std::move(discId), s = std::move(settings)] {
              return LookUpDiscTitles(id, s, &cancel_);
          })) {}

TTitleLookup::~TTitleLookup() {
    if (result_.valid()) {
        cancel_ = true;
        result_.wait();
    }
}

bool TTitleLookup::Finished() const {
    return !result_.valid() ||
           result_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

TLookupResult TTitleLookup::Result() {
    if (!result_.valid()) {
        return {};
    }
    return result_.get();
}
