#pragma once
// What happens to a segment between the drive and the WAV file, and where it starts. With the
// defaults nothing happens: the segment starts at the offset and its samples pass unchanged.

#include "audio/AudioFormat.h"
#include "audio/Leveller.h"

#include <optional>
#include <span>
#include <string>

namespace audio {

// Where a segment starts in its track.
enum class TStartMode {
    Offset, // at the offset
    Sound,  // where the track becomes audible at or after the offset (TSoundStart)
    Auto,   // the part that stands for the track best, searched over the whole track (TAutoStart)
    Chorus, // the start of the track's most repeated section (TChorusStart), else as Auto
};

// "offset", "sound", "auto", "chorus"; ParseStartMode takes the same names and nothing else.
std::string StartModeName(TStartMode mode);
std::optional<TStartMode> ParseStartMode(const std::string& name);

inline constexpr double DefaultLoudnessTarget = -18.0;
// The targets one may ask for, in LUFS.
inline constexpr double MinLoudnessTarget = -40.0;
inline constexpr double MaxLoudnessTarget = -5.0;
// Longest fade, in milliseconds.
inline constexpr int MaxFadeMs = 10000;

struct TSegmentEffects {
    bool normalize = false;
    double loudnessTarget = DefaultLoudnessTarget; // LUFS, used with normalize
    int fadeInMs = 0;
    int fadeOutMs = 0;

    // False when the segment passes unchanged.
    bool Active() const { return normalize || fadeInMs > 0 || fadeOutMs > 0; }
};

// Loudness first (gain and limiter), then the fades. Returns what the levelling did, when it was
// asked for.
std::optional<TLevelResult> ApplySegmentEffects(std::span<int16_t> interleaved,
                                                const TSegmentEffects& effects);

} // namespace audio
