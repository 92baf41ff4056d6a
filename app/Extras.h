#pragma once
// The choices of the "Дополнительно…" dialog, beyond the main window's own: what the listener
// hears (loudness, fades, where segments start) and what the file carries (tag and chapters, a
// cue sheet, a name from the disc, titles looked up online). They live in the settings file in a
// section of their own, beside the main window's; their defaults make the plain intro, tagged.

#include "audio/SegmentEffects.h"

class TIniFile;

struct TExtras {
    audio::TSegmentEffects effects;
    audio::TStartMode startMode = audio::TStartMode::Offset;
    // The MP3's ID3v2 tag with chapters and, at a constant bitrate, its Info frame.
    bool tags = true;
    bool cueSheet = false;
    bool nameFromDisc = false;
    // Titles the CD-TEXT lacks from the MusicBrainz web service; off unless the user agrees to
    // send it the disc ID.
    bool lookUpTitles = false;

    // Values out of range are brought into it; unknown texts give the defaults.
    void Load(const TIniFile& ini);
    void Save(TIniFile& ini) const;
};

// The section of the settings file.
inline constexpr const char* ExtrasSection = "Extras";
