#pragma once
// Where a track's chorus starts: the start of its most repeated section, found in one pass over
// the whole track as music thumbnailing does it.
//
//  1. Beats: the beat tracker (BeatTracker.h) on the onsets of the track downmixed and decimated
//     to 11025 Hz (MusicFeatures.h), put on one grid and run back to 0.
//  2. Chroma: the energy of every pitch class (55 Hz to 2.5 kHz, from 4096-point spectra every
//     93 ms), summed over each beat, compressed, less its mean, scaled to unit length.
//  3. The self-similarity of the beats (the correlation of their chroma). A pair of beats matches
//     when it, or the bar from it on along its diagonal on average, is well above the track's
//     typical likeness (its mean plus its spread, at least 0.1 above the mean, and at least 0.5).
//  4. For every start beat, its repetitions: stretches elsewhere whose first beat matches it and
//     that go on matching for at least four bars, not overlapping each other or it. The start
//     with the most repetitions wins, then the one whose repetitions last longest (counted up to
//     the segment's length, or four bars if that is longer), then the earliest; only starts that
//     leave room for the whole segment take part. A clear repetition covers eight bars at least.
//  5. The start moves to the nearest bar start, when the track says where its bars start (its
//     chords change there: the beat phase, of four, with clearly the most chroma change).
// No start with a repetition (an interlude, a drone, speech, noise), or too few beats to
// analyse, gives no pick: the caller falls back to another. The pick depends only on the
// samples, so it is the same on every run. Memory: the features (about 40 bytes per 93 ms), plus
// a table of at most 1200 x 1200 bytes (longer tracks are analysed on every second beat).

#include "audio/AudioFormat.h"
#include "audio/MusicFeatures.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace audio {

class TChorusStart {
  public:
    explicit TChorusStart(int64_t segmentFrames);
    ~TChorusStart();
    TChorusStart(const TChorusStart&) = delete;
    TChorusStart& operator=(const TChorusStart&) = delete;

    // Feeds the next frames of the track, from its first frame on.
    void Add(std::span<const int16_t> interleaved);
    // The chosen start in frames from the track's beginning, or none without a clear repetition.
    std::optional<int64_t> Finish();

    // All that the pass over the track found: the beats on one grid, the bars where the track
    // says where they start, the chroma of every beat, and the chorus.
    struct TBeats {
        std::vector<int64_t> beats;     // frames from the track's start; empty: too few beats
        std::optional<size_t> barPhase; // beats[k] starts a bar when k % 4 == barPhase
        std::vector<std::array<float, 12>> chroma; // of beats[k] to beats[k + 1], unit length
        double typicalGap = 0;         // frames between beats, the median gap of the tracker's
        double steadyShare = 0;        // of the tracker's gaps within 4% of the typical one
        double strength = 0;           // of the onsets on the beats (TBeatTrack::strength)
        double sharpness = 0;          // of the onsets on the beats (TBeatTrack::sharpness)
        std::optional<int64_t> chorus; // as Finish gives it
    };
    // Finish with everything it found; call one of the two, once.
    TBeats Analyse();
    // What the pass measured.
    const TMusicFeatures& Features() const { return features_; }

    static constexpr int Decimation = TMusicFeatures::Decimation;

  private:
    // The chorus on the grid (in decimated samples) with the summed chroma of its beats.
    std::optional<int64_t> Chorus(std::vector<int64_t> beats,
                                  std::vector<std::array<float, 12>> raw,
                                  std::optional<size_t> barPhase) const;

    int64_t segmentFrames_;
    TMusicFeatures features_;
};

} // namespace audio
