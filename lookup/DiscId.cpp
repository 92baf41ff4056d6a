#include "lookup/DiscId.h"

#include <discid/discid.h>

#include <memory>

namespace {

// Sectors of the lead-in that every address on the disc follows.
constexpr int32_t LeadIn = 150;
// From the end of the audio session to the first data track of the next session: the lead-out
// (6750 sectors), the lead-in (4500) and the data track's pregap (150).
constexpr int32_t SessionGap = 11400;

struct DiscIdFree {
    void operator()(DiscId* disc) const { discid_free(disc); }
};

} // namespace

std::string MusicBrainzDiscId(const TDiscToc& toc) {
    const int count = static_cast<int>(toc.tracks.size());
    if (toc.firstTrack < 1 || count < 1 || toc.firstTrack + count - 1 > 99) {
        return {};
    }
    int lastAudio = -1;
    for (int i = 0; i < count; ++i) {
        if (toc.tracks[static_cast<size_t>(i)].audio) {
            lastAudio = i;
        }
    }
    if (lastAudio < 0) {
        return {};
    }
    int64_t leadOut = toc.leadOut;
    if (lastAudio + 1 < count) {
        // A disc whose data track follows without the gap of a second session (a disc image can
        // be laid out that way) ends its audio where the data begins.
        const int64_t data = toc.tracks[static_cast<size_t>(lastAudio) + 1].firstSector;
        const int64_t lastStart = toc.tracks[static_cast<size_t>(lastAudio)].firstSector;
        leadOut = data - SessionGap > lastStart ? data - SessionGap : data;
    }
    // libdiscid's layout: index 0 the lead-out, then track number n at index n.
    int offsets[100] = {};
    int64_t previous = -1;
    for (int i = 0; i <= lastAudio; ++i) {
        const int64_t start = toc.tracks[static_cast<size_t>(i)].firstSector;
        if (start < 0 || start <= previous) {
            return {};
        }
        previous = start;
        offsets[toc.firstTrack + i] = static_cast<int>(start + LeadIn);
    }
    if (leadOut <= previous || leadOut + LeadIn > 0x7FFFFFFF) {
        return {};
    }
    offsets[0] = static_cast<int>(leadOut + LeadIn);

    std::unique_ptr<DiscId, DiscIdFree> disc(discid_new());
    if (!disc || !discid_put(disc.get(), toc.firstTrack, toc.firstTrack + lastAudio, offsets)) {
        return {};
    }
    const char* id = discid_get_id(disc.get());
    return id ? std::string(id) : std::string();
}
