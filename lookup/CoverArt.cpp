#include "lookup/CoverArt.h"

#include "lookup/HttpGet.h"
#include "lookup/TitleLookup.h"

#include "platform/TempFiles.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// A release ID is a UUID in lower-case hex: nothing else goes into a URL or a path.
bool ValidReleaseId(const std::string& id) {
    if (id.size() != 36)
        return false;
    for (size_t i = 0; i < id.size(); ++i) {
        const char c = id[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

std::string CachePath(const TCoverSettings& settings, const std::string& releaseId) {
    return settings.cacheFolder + "/coverart-" + releaseId + "-front-500.image";
}

// A cached picture, if there is one and it is still a picture.
std::optional<TCoverImage> ReadCache(const TCoverSettings& settings, const std::string& releaseId) {
    if (settings.cacheFolder.empty())
        return std::nullopt;
    const std::string path = CachePath(settings, releaseId);
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error || !std::filesystem::is_regular_file(path, error) || size > settings.maxBytes)
        return std::nullopt;
    TCoverImage cover;
    cover.bytes.resize(static_cast<size_t>(size));
    std::ifstream file(path, std::ios::binary);
    if (!file.read(cover.bytes.data(), static_cast<std::streamsize>(cover.bytes.size())))
        return std::nullopt;
    const std::optional<TImageHeader> header = ReadImageHeader(cover.bytes);
    if (!header)
        return std::nullopt;
    cover.header = *header;
    return cover;
}

// Keeps a picture; a cache that cannot be written only costs a request later.
void WriteCache(const TCoverSettings& settings, const std::string& releaseId,
                const std::string& bytes) {
    std::error_code error;
    if (settings.cacheFolder.empty() ||
        (std::filesystem::create_directories(settings.cacheFolder, error), error))
        return;
    try {
        TTempFile file(settings.cacheFolder, "vozodaz", ".image");
        std::ofstream out(file.Path(), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (out)
            file.CommitTo(CachePath(settings, releaseId));
    } catch (const std::exception&) {
        // The temporary file, if it was made, is gone with its guard.
    }
}

TCoverResult Failed(TCoverProblem problem, std::string detail = {}) {
    TCoverResult result;
    result.problem = problem;
    result.detail = std::move(detail);
    return result;
}

} // namespace

TCoverSettings CoverSettingsFromEnvironment() {
    TCoverSettings settings;
    const char* value = std::getenv("VOZODAZ_COVERART_URL");
    std::string service = value != nullptr ? value : "";
    while (!service.empty() && service.back() == '/')
        service.pop_back();
    if (!service.empty())
        settings.serviceUrl = service;
    settings.cacheFolder = LookupSettingsFromEnvironment().cacheFolder;
    return settings;
}

TCoverResult LookUpFrontCover(const std::string& releaseId, const TCoverSettings& settings,
                              const std::atomic<bool>* cancel) {
    if (!ValidReleaseId(releaseId))
        return Failed(TCoverProblem::NoRelease);
    if (std::optional<TCoverImage> cached = ReadCache(settings, releaseId)) {
        TCoverResult result;
        result.cover = std::move(cached);
        result.fromCache = true;
        return result;
    }
    THttpRequest http;
    http.url = settings.serviceUrl + "/release/" + releaseId + "/front-500";
    http.userAgent = LookupUserAgent();
    http.timeout = settings.timeout;
    http.maxBytes = settings.maxBytes;
    http.cancel = cancel;
    http.followRedirects = true;
    THttpAnswer answer = HttpGet(http);
    if (answer.cancelled)
        return Failed(TCoverProblem::Cancelled);
    if (answer.timedOut)
        return Failed(TCoverProblem::Timeout,
                      std::to_string((settings.timeout.count() + 999) / 1000));
    if (!answer.failure.empty())
        return Failed(TCoverProblem::NoAnswer, answer.failure);
    if (answer.status == 404)
        return Failed(TCoverProblem::NotKnown);
    if (answer.status != 200)
        return Failed(TCoverProblem::HttpError, std::to_string(answer.status));
    const std::optional<TImageHeader> header = ReadImageHeader(answer.body);
    if (!header)
        return Failed(TCoverProblem::NotAnImage);
    WriteCache(settings, releaseId, answer.body);
    TCoverResult result;
    result.cover = TCoverImage{std::move(answer.body), *header};
    return result;
}
