#pragma once
// The choices of the "Дополнительно…" dialog, beyond the main window's own: what the listener
// hears (loudness, fades, where segments start). They live in the settings file in a section of
// their own, beside the main window's; their defaults make the plain intro.

#include "audio/SegmentEffects.h"

class TIniFile;

struct TExtras {
    audio::TSegmentEffects effects;
    audio::TStartMode startMode = audio::TStartMode::Offset;

    // Values out of range are brought into it; unknown texts give the defaults.
    void Load(const TIniFile& ini);
    void Save(TIniFile& ini) const;
};

// The section of the settings file.
inline constexpr const char* ExtrasSection = "Extras";
