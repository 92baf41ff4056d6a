#include "lookup/HttpGet.h"

#include "platform/SharedLibrary.h"
#include "platform/Translate.h"

#include <curl/curl.h>

#include <cctype>
#include <charconv>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// libcurl, opened on the first request rather than linked: with its TLS and protocol libraries it
// would add about 6 MB to every run of the programs, most of which never look anything up.
struct TCurl {
    decltype(&curl_global_init) globalInit = nullptr;
    decltype(&curl_easy_init) init = nullptr;
    decltype(&curl_easy_setopt) setopt = nullptr;
    decltype(&curl_easy_perform) perform = nullptr;
    decltype(&curl_easy_getinfo) getinfo = nullptr;
    decltype(&curl_easy_strerror) strerror = nullptr;
    decltype(&curl_easy_cleanup) cleanup = nullptr;
    std::string failure; // why it could not be opened
};

// The library's soname as the OpenSSL and the GnuTLS builds of libcurl give it.
const std::vector<std::string> CurlNames = {"libcurl.so.4", "libcurl-gnutls.so.4"};

const TCurl& Curl() {
    static const TCurl curl = [] {
        TCurl api;
        void* library = OpenFirstSharedLibrary(CurlNames, api.failure);
        if (library == nullptr)
            return api;
        auto bind = [&](auto& function, const char* symbol) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
                SharedLibrarySymbol(library, symbol));
            if (function == nullptr && api.failure.empty())
                api.failure = FormatText(
                    Translate("TitleLookup", "в сетевой библиотеке нет функции %1"), {symbol});
        };
        bind(api.globalInit, "curl_global_init");
        bind(api.init, "curl_easy_init");
        bind(api.setopt, "curl_easy_setopt");
        bind(api.perform, "curl_easy_perform");
        bind(api.getinfo, "curl_easy_getinfo");
        bind(api.strerror, "curl_easy_strerror");
        bind(api.cleanup, "curl_easy_cleanup");
        if (api.failure.empty())
            api.globalInit(CURL_GLOBAL_DEFAULT);
        return api;
    }();
    return curl;
}

struct Transfer {
    const THttpRequest* request;
    THttpAnswer* answer;
    bool tooLarge = false;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    if (transfer->answer->body.size() + bytes > transfer->request->maxBytes) {
        transfer->tooLarge = true;
        return 0; // ends the transfer with CURLE_WRITE_ERROR
    }
    transfer->answer->body.append(data, bytes);
    return bytes;
}

size_t ReadHeader(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    constexpr std::string_view name = "retry-after:";
    if (line.size() > name.size()) {
        bool match = true;
        for (size_t i = 0; i < name.size() && match; ++i) {
            match = static_cast<char>(std::tolower(static_cast<unsigned char>(line[i]))) == name[i];
        }
        if (match) {
            std::string_view value = line.substr(name.size());
            while (!value.empty() && value.front() == ' ') {
                value.remove_prefix(1);
            }
            unsigned seconds = 0;
            const auto [end, error] =
                std::from_chars(value.data(), value.data() + value.size(), seconds);
            if (error == std::errc() && end != value.data()) {
                transfer->answer->retryAfter = std::chrono::seconds(seconds);
            }
        }
    }
    return size * count;
}

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* transfer = static_cast<const Transfer*>(user);
    const std::atomic<bool>* cancel = transfer->request->cancel;
    return cancel && cancel->load() ? 1 : 0;
}

// The failures a user can do something about, in the user's language; the network library's own
// words (English) for the rest.
const char* NetworkReason(CURLcode result) {
    switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return TR_NOOP("TitleLookup", "сервер не найден (нет сети или DNS)");
    case CURLE_COULDNT_CONNECT:
        return TR_NOOP("TitleLookup", "сервер не отвечает на подключение");
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
        return TR_NOOP("TitleLookup", "защищённое соединение не установлено");
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        return TR_NOOP("TitleLookup", "соединение оборвалось");
    case CURLE_TOO_MANY_REDIRECTS:
        return TR_NOOP("TitleLookup", "слишком много перенаправлений");
    default:
        return nullptr;
    }
}

struct CurlFree {
    void operator()(CURL* curl) const { Curl().cleanup(curl); }
};

} // namespace

THttpAnswer HttpGet(const THttpRequest& request) {
    THttpAnswer answer;
    const TCurl& api = Curl();
    if (!api.failure.empty()) {
        answer.failure = FormatText(Translate("TitleLookup", "сетевая библиотека недоступна: %1"),
                                    {api.failure});
        return answer;
    }
    std::unique_ptr<CURL, CurlFree> curl(api.init());
    if (!curl) {
        answer.failure = Translate("TitleLookup", "сетевая библиотека не запустилась");
        return answer;
    }
    Transfer transfer{&request, &answer};
    char error[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    api.setopt(c, CURLOPT_URL, request.url.c_str());
    api.setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    api.setopt(c, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
    if (request.followRedirects) {
        api.setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        api.setopt(c, CURLOPT_MAXREDIRS, 5L);
    }
    api.setopt(c, CURLOPT_USERAGENT, request.userAgent.c_str());
    api.setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    api.setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.timeout.count()));
    api.setopt(c, CURLOPT_NOSIGNAL, 1L);
    api.setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    api.setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBytes));
    api.setopt(c, CURLOPT_WRITEFUNCTION, WriteBody);
    api.setopt(c, CURLOPT_WRITEDATA, &transfer);
    api.setopt(c, CURLOPT_HEADERFUNCTION, ReadHeader);
    api.setopt(c, CURLOPT_HEADERDATA, &transfer);
    api.setopt(c, CURLOPT_XFERINFOFUNCTION, Progress);
    api.setopt(c, CURLOPT_XFERINFODATA, &transfer);
    api.setopt(c, CURLOPT_NOPROGRESS, 0L);
    api.setopt(c, CURLOPT_ERRORBUFFER, error);

    const CURLcode result = api.perform(c);
    api.getinfo(c, CURLINFO_RESPONSE_CODE, &answer.status);
    if (result == CURLE_OK) {
        return answer;
    }
    answer.body.clear();
    if (transfer.tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
        answer.failure = Translate("TitleLookup", "ответ слишком велик");
    } else if (result == CURLE_OPERATION_TIMEDOUT) {
        answer.timedOut = true;
        answer.failure = FormatText(Translate("TitleLookup", "нет ответа за %1 с"),
                                    {std::to_string((request.timeout.count() + 999) / 1000)});
    } else if (result == CURLE_OUT_OF_MEMORY && error[0] == '\0') {
        // The library's buffers have a ceiling (a header line at most 100 KiB), and an answer
        // past it ends with this code and no message: the answer is at fault, not the memory.
        answer.failure = Translate("TitleLookup", "заголовки ответа слишком велики");
    } else if (result == CURLE_ABORTED_BY_CALLBACK) {
        answer.cancelled = true;
        answer.failure = Translate("TitleLookup", "отменено");
    } else if (const char* reason = NetworkReason(result)) {
        answer.failure = Translate("TitleLookup", reason);
    } else {
        answer.failure = error[0] ? error : api.strerror(result);
    }
    return answer;
}
