#pragma once
// Our own strict readers of the text sheets of disc images: a cue sheet (.cue) over one BIN and a
// cdrdao TOC (.toc) over one data file. Like the Nero reader, they accept what the layer can read
// and refuse everything else with the reason; libcdio's sheet parsers never see a sheet of the
// user's.
//
// What is accepted: one data file of raw 2352-byte sectors (audio, or raw data tracks), whose
// sector N is the disc's sector N (the way every cue sheet with one BIN and every single-file
// cdrdao image lays it out); tracks numbered in order, 1-99; INDEX 00/01 (cue) and START (TOC)
// for pregaps; the disc's and the tracks' TITLE and PERFORMER as CD-TEXT. Silence that is not in
// the data file (a cue sheet's PREGAP and POSTGAP, a TOC's PREGAP) is passed over, as it plays no
// part in where the tracks' data lies.

#include "cdaudio/drive/CdText.h"
#include "cdaudio/drive/CdToc.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The largest sheet that is read: a sheet of 99 tracks with CD-TEXT is a few tens of kB.
inline constexpr uint64_t SheetSizeLimit = 1024 * 1024;

struct SheetTrack {
    // Sectors of the data file: where the track's pregap starts (its start without one), where
    // its index 1 starts, and (a TOC that gives the length of the track's data) where that ends.
    int64_t pregap = 0;
    int64_t start = 0;
    std::optional<int64_t> end;
    bool audio = true;
};

struct DiscSheet {
    // The data file as the sheet names it (relative to the sheet's folder unless absolute).
    std::string dataFile;
    // Audio in the data file is big-endian (a TOC's data file, a cue sheet's MOTOROLA file).
    bool bigEndian = false;
    unsigned firstTrack = 1;
    std::vector<SheetTrack> tracks;
    // The CD-TEXT the sheet carries (TITLE and PERFORMER), UTF-8.
    CdDiscText text;
};

// Reads a cue sheet's or a TOC's text. On a refusal, returns null and sets the reason.
std::optional<DiscSheet> ReadCueSheet(std::string_view text, std::string& reason);
std::optional<DiscSheet> ReadTocSheet(std::string_view text, std::string& reason);

// The disc the sheet describes over a data file of dataBytes: each track runs up to where the
// next one starts (an audio track before a data track up to that one's pregap), the last one to
// the end of its data, and no track past the end of the data file. Refused, with the reason, when
// tracks overlap or the data file is shorter than the sheet (a track starts past its end, or the
// sheet gives a track more data than the whole file holds).
std::optional<CdToc> LayDiscSheet(const DiscSheet& sheet, uint64_t dataBytes, std::string& reason);

// A cue sheet of the disc the sheet describes, over the BIN named binName: what is handed to
// libcdio (for reads through paranoia), written only from what ReadCueSheet or ReadTocSheet
// accepted.
std::string CanonicalCueSheet(const DiscSheet& sheet, const std::string& binName);
