// The reader of the titles service's answers on any bytes: the input is the answer's body, for
// a disc ID the seeds were recorded with. Whatever it reads must be clean titles.
#include "lookup/DiscAnswer.h"
#include "platform/TitleText.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

constexpr const char* DiscId = "xUp1F2NkfP8s8jaeFn_Av3jNEI4-";

// A title as CleanTitle leaves it: valid UTF-8 of at most MaxTitleChars characters, no control
// characters, no blank at either end.
bool Clean(const std::string& text) {
    if (!text.empty() && (text.front() == ' ' || text.back() == ' '))
        return false;
    size_t characters = 0;
    for (size_t i = 0; i < text.size(); ++characters) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        if ((lead >= 0x80 && lead < 0xC2) || lead > 0xF4 || i + length > text.size())
            return false;
        uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = code << 6 | (next & 0x3F);
        }
        if (code < 0x20 || (code >= 0x7F && code <= 0x9F) || (code >= 0x202A && code <= 0x202E))
            return false;
        i += length;
    }
    return characters <= MaxTitleChars;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const TDiscAnswer answer = ReadDiscAnswer({reinterpret_cast<const char*>(data), size}, DiscId);
    if (!answer.titles) {
        if (answer.problem.empty())
            __builtin_trap();
        return 0;
    }
    const TDiscTitles& titles = *answer.titles;
    if (answer.matchingReleases < 1 || titles.tracks.empty() || titles.tracks.size() > 99 ||
        !Clean(titles.album) || !Clean(titles.artist) || !Clean(titles.releaseId))
        __builtin_trap();
    for (const TTrackTitle& track : titles.tracks)
        if (!Clean(track.title) || !Clean(track.artist))
            __builtin_trap();
    return 0;
}
