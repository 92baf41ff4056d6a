#pragma once
// The MusicBrainz disc ID of an audio CD, from its table of contents.

#include <cstdint>
#include <string>
#include <vector>

struct TDiscTocTrack {
    int32_t firstSector = 0; // logical block address, counted from the end of the lead-in
    bool audio = true;
};

// A disc's table of contents: its first track number, every track in order and the lead-out.
struct TDiscToc {
    int firstTrack = 1;
    std::vector<TDiscTocTrack> tracks;
    int32_t leadOut = 0; // first sector after the last track of the disc
};

// The 28-character disc ID the web service files the disc under, as a drive reading this disc
// would compute it: the tracks from the disc's first track to its last audio track, each start
// and the lead-out 150 sectors later (the lead-in); when data tracks follow the last audio track
// (a CD-Extra disc), the audio session ends 11400 sectors before the first of them (or where it
// begins, when the audio would not fit before the gap). Empty when
// the TOC cannot belong to an audio CD (no audio track, numbers past 99, sectors out of order).
std::string MusicBrainzDiscId(const TDiscToc& toc);
