#pragma once
// The tag of a track's preview (a file of one segment, beside the intro), in the file's own kind of
// tag, written with TagLib once the file is complete: its title, artist, album and number, the
// program as its encoder (tags/MadeFile.h), and its ReplayGain (measured on the file as it
// decodes; in Opus R128_TRACK_GAIN). The kind is told by the file's content.

#include "tags/IntroInfo.h"

#include <optional>
#include <string>

struct TTrackTag {
    std::string title;
    std::string artist;
    std::string album;
    int number = 0; // the track's number on the disc
    std::optional<TIntroLoudness> loudness;
};

// Throws Exception when the file is of no kind TagLib writes; an EInOutError naming the file when
// a write fails (every write is checked).
void WriteTrackTag(const std::string& path, const TTrackTag& tag);
