#pragma once
// The choices the window and the command line offer for an intro, their defaults and limits, the
// keys the window keeps them under in its settings file, and the conversions from the window's
// controls to a typed job request. Both front ends take their lists from here.

#include "audio/Crossfade.h"
#include "audio/SegmentEffects.h"
#include "job/DiscPlan.h"
#include "job/IntroJob.h"
#include "platform/Translate.h"
#include "tags/CoverImage.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

// Defaults of a new settings file and of the command line.
inline constexpr const char* DefaultWorkName = "cd-intro";
inline constexpr int32_t DefaultSecBegin = 0;
inline constexpr int32_t DefaultSecLen = 20;
inline constexpr uint32_t DefaultBitrate = 128;
// The offset and length fields take whole seconds in this range.
inline constexpr int32_t MinSeconds = 0;
inline constexpr int32_t MaxSeconds = 100;

// Constant bitrates in kbit/s, in the order of the window's quality list.
inline constexpr std::array<uint32_t, 10> Bitrates = {64,  80,  96,  112, 128,
                                                      160, 192, 224, 256, 320};
// Variable-bitrate steps as the window lists them: entry i is quality 9 - i (QMIN is quality 9,
// the smallest files; QMAX is quality 0, the best).
inline constexpr std::array<const char*, 10> VbrSteps = {"QMIN", "Q+1", "Q+2", "Q+3", "Q+4",
                                                         "Q+5",  "Q+6", "Q+7", "Q+8", "QMAX"};
inline constexpr int32_t MaxVbrQuality = 9;
// The entry the quality list selects when the user switches between the two lists.
inline constexpr int32_t DefaultBitrateIndex = 4; // 128
inline constexpr int32_t DefaultVbrIndex = 2;     // Q+2

// The limits of the extras, as the layers that apply them set them: what a front end offers and
// checks its input against.
namespace IntroLimits {
// Of --fade-in and --fade-out, in milliseconds.
inline constexpr int MaxFadeMs = audio::MaxFadeMs;
// The longest overlap of two segments, in milliseconds.
inline constexpr int MaxCrossfadeMs = audio::MaxCrossfadeMs;
// The loudness the segments are brought to, in LUFS.
inline constexpr double MinLoudnessTarget = audio::MinLoudnessTarget;
inline constexpr double MaxLoudnessTarget = audio::MaxLoudnessTarget;
inline constexpr double DefaultLoudnessTarget = audio::DefaultLoudnessTarget;
// The longest total length of an intro, in seconds (0: none): the most an audio CD holds.
inline constexpr int MaxTotalSeconds = 6000;
// The largest cover file taken, in bytes.
inline constexpr uint64_t MaxCoverBytes = ::MaxCoverBytes;
} // namespace IntroLimits

// Loudness targets by where the intro goes: the command line's word for --loudness-target, the
// name the window lists it under (a source text of the translation hook) and its LUFS.
struct TLoudnessPreset {
    const char* word;
    const char* title;
    double lufs;
};
inline constexpr std::array<TLoudnessPreset, 3> LoudnessPresets = {{
    {"streaming", TR_NOOP("IntroChoices", "Стриминг"), -14},
    {"podcast", TR_NOOP("IntroChoices", "Подкаст"), -16},
    {"broadcast", TR_NOOP("IntroChoices", "Эфир, EBU R128"), -23},
}};

// The window's settings file: one section, seven keys.
namespace SettingsKey {
inline constexpr const char* Section = "zorudozuzev";
inline constexpr const char* Drive = "Drive";
inline constexpr const char* WorkFolder = "WorkFolder";
inline constexpr const char* WorkName = "WorkName";
inline constexpr const char* SecBegin = "SecBegin";
inline constexpr const char* SecLen = "SecLen";
inline constexpr const char* UseVBR = "UseVBR";
inline constexpr const char* QIndex = "QIndex";
} // namespace SettingsKey

// The window's offset or length text as seconds: the text's integer, else the default (a settings
// file may hold any text, so any 32-bit value can arrive here).
int64_t SecondsFromText(const std::string& text, int32_t defaultSeconds);
// The window's quality list as a compression: with VBR, quality 9 - the selected index (-1, no
// selection, gives 10); else the selected entry's bitrate, 128 when it is not a number.
TCompression CompressionFromQualityList(bool useVBR, int32_t index, const std::string& text);
// The VBR quality's entry in VbrSteps.
inline int32_t VbrStepIndex(int32_t quality) {
    return MaxVbrQuality - quality;
}

// The disc's own plan as the request's track plan: nullopt (every track as the common options
// say, the intro of no plan) when there is no plan or it changes nothing; else one entry per track
// it takes, with that track's own start and length.
std::optional<std::vector<TTrackPlan>> TrackPlanOf(const std::optional<TDiscPlan>& plan);
// The plan stored for the disc in the drive (job/DiscPlan.h): nullopt without a ready disc that
// gives its layout, without a stored plan, or with a broken one.
std::optional<TDiscPlan> StoredDiscPlan(DWORD drive);
