#pragma once
// What the fuzz targets of the sheet readers check about every sheet a reader accepts: it is a
// disc the layer can read over data files of any size (tracks numbered 1-99 in order, each audio
// track with at least one sector and none past the data, or a refusal with its reason), and the
// cue sheet written from it for libcdio reads back as the same disc.
#include "cdaudio/drive/DiscSheet.h"

#include <cstdint>
#include <string>
#include <string_view>

inline void CheckAcceptedSheet(const DiscSheet& sheet) {
    if (sheet.dataFile.empty() || sheet.tracks.empty() || sheet.firstTrack < 1 ||
        sheet.firstTrack + sheet.tracks.size() - 1 > 99 ||
        sheet.text.tracks.size() != sheet.tracks.size())
        __builtin_trap();
    for (const uint64_t bytes :
         {uint64_t{0}, uint64_t{2352 * 20}, uint64_t{2352 * 20 + 7}, uint64_t{2352} * 450000}) {
        std::string reason;
        const std::optional<CdToc> toc = LayDiscSheet(sheet, bytes, reason);
        if (!toc) {
            if (reason.empty())
                __builtin_trap();
            continue;
        }
        const CdDiscLayout layout = toc->Layout();
        int64_t previous = -1;
        for (DWORD t = 0; t < toc->Count(); ++t) {
            const CdTocTrack& track = sheet.tracks[t].audio ? *toc->Audio(t) : CdTocTrack{};
            if (layout.tracks[t].firstSector <= previous)
                __builtin_trap();
            previous = layout.tracks[t].firstSector;
            if (sheet.tracks[t].audio &&
                (track.sectors == 0 ||
                 (int64_t{track.firstSector} + track.sectors) * 2352 > static_cast<int64_t>(bytes)))
                __builtin_trap();
        }
    }
    {
        std::string reason;
        const std::optional<DiscSheet> again =
            ReadCueSheet(CanonicalCueSheet(sheet, "image.bin"), reason);
        if (!again || again->tracks.size() != sheet.tracks.size() ||
            again->firstTrack != sheet.firstTrack)
            __builtin_trap();
        for (size_t t = 0; t < sheet.tracks.size(); ++t)
            if (again->tracks[t].start != sheet.tracks[t].start ||
                again->tracks[t].pregap != sheet.tracks[t].pregap ||
                again->tracks[t].audio != sheet.tracks[t].audio)
                __builtin_trap();
    }
}

// One fuzz input through a sheet reader (ReadCueSheet or ReadTocSheet): a refusal always says why,
// and what the reader accepts goes through CheckAcceptedSheet.
template <class Reader> int FuzzSheetReader(const uint8_t* data, size_t size, Reader&& read) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string reason;
    const std::optional<DiscSheet> sheet = read(text, reason);
    if (!sheet) {
        if (reason.empty())
            __builtin_trap();
        return 0;
    }
    CheckAcceptedSheet(*sheet);
    return 0;
}
