#pragma once
// The choices of the "Дополнительно…" dialog, beyond the main window's own: what the listener
// hears (loudness, fades, where segments start) and what the file carries (tag and chapters, a
// cue sheet, a name from the disc, titles looked up online, a cover). They live in the settings
// file in a section of their own, beside the main window's; their defaults make the plain intro,
// tagged.

#include "job/IntroJob.h"

class TIniFile;

// The job's own extras, as the window keeps them.
struct TExtras : TIntroExtras {
    // START runs a series of discs through the drive (job/DiscSeries.h) instead of one job: each
    // disc's intro named after the disc, the disc ejected, until Cancel.
    bool series = false;

    // Values out of range are brought into it; unknown texts give the defaults.
    void Load(const TIniFile& ini);
    void Save(TIniFile& ini) const;
};

// The section of the settings file.
inline constexpr const char* ExtrasSection = "Extras";
