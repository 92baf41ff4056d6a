#pragma once
// Where a track's chorus starts: the start of its most repeated section, found in one pass over
// the whole track as music thumbnailing does it.
//
//  1. Beats: aubio's beat tracker, on the track downmixed and decimated to 11025 Hz, put on one
//     grid (a tracker may follow half or twice the tempo in some sections) and run back to 0.
//  2. Chroma: the energy of every pitch class (55 Hz to 2.5 kHz, from 4096-point spectra every
//     46 ms), summed over each beat, compressed, less its mean, scaled to unit length.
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
// samples, so it is the same on every run. Memory: 50 bytes per 46 ms of the track, plus a
// table of at most 1200 x 1200 bytes (longer tracks are analysed on every second beat).

#include "audio/AudioFormat.h"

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

    static constexpr int Decimation = 4;
    static constexpr int Hop = 128;       // samples of the decimated track per beat-tracker step
    static constexpr int ChromaHop = 512; // 46 ms
    static constexpr int ChromaSize = 4096;

  private:
    struct TAubio;
    void Step();

    int64_t segmentFrames_;
    int64_t frames_ = 0;
    std::unique_ptr<TAubio> aubio_;
    std::vector<float> hop_; // decimated samples of the step under way
    float decimSum_ = 0;
    int decimCount_ = 0;
    int64_t steps_ = 0;
    std::vector<int64_t> beats_;                // decimated samples from the track's start
    std::vector<std::array<float, 12>> chroma_; // per ChromaHop, the window ending there
};

} // namespace audio
