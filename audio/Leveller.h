#pragma once
// Brings a segment to a loudness target. Where the gain the target needs would lift the true peak
// above the ceiling, a look-ahead limiter lowers the gain smoothly around the peaks instead of
// clipping them: the gain falls over the 5 ms before a peak and recovers over about 150 ms.

#include "audio/AudioFormat.h"

#include <span>
#include <vector>

namespace audio {

// The true peak the finished intro keeps to, and the ceiling the limiter works to: a decibel
// lower, room for the overshoot that lossy coding adds to peaks at most levels. Where a loud
// intro's codec adds more, the job finds it in the decoded file and lowers the intro further.
inline constexpr double IntroTruePeakDbtp = -1.0;
inline constexpr double LimiterCeilingDbtp = -2.0;
// A segment is never lifted by more than this; it keeps near-silence from becoming loud noise.
inline constexpr double MaxGainDb = 24.0;

struct TLevelResult {
    double measuredLufs; // loudness before (minus infinity: silence, left alone)
    double gainDb;       // gain applied before the limiter
    bool limited;        // the limiter lowered some peaks
    double achievedLufs; // loudness after: below the target where the limiter or the most gain
                         // the segment may get stopped it (minus infinity: silence)
};

// Measures the segment and changes it in place to reach targetLufs within the true-peak ceiling.
TLevelResult NormalizeLoudness(std::span<int16_t> interleaved, double targetLufs,
                               double ceilingDbtp = LimiterCeilingDbtp);

// The limiter alone: every sample times gainDb, lowered around peaks so that the true peak stays at
// or below ceilingDbtp. Exposed for tests.
void LimitInPlace(std::span<int16_t> interleaved, double gainDb, double ceilingDbtp);

// The limiter over a mix held in floats (full scale 1.0, which the mix may exceed), written to out
// (as many samples) with its true peak at or below ceilingDbtp. Samples that need no limiting come
// out as they went in, rounded.
void LimitMix(std::span<const float> mix, std::span<int16_t> out, double ceilingDbtp);

// The true peak of a stream given in pieces (full scale 1.0, which the pieces may exceed): the
// largest magnitude of its samples and of the points between them, found by the same four-times
// oversampling the limiter works with.
class TTruePeakMeter {
  public:
    TTruePeakMeter();
    void Add(std::span<const float> interleaved);
    // In dBTP; minus infinity for digital silence. Ends the stream: no Add after it.
    double Finish();

  private:
    void Scan(int64_t endFrame);

    std::vector<float> held_; // frames from first_ on, interleaved
    int64_t first_;           // the stream's frame number of held_'s first frame
    int64_t next_ = 0;        // the first frame not yet looked at
    float peak_ = 0;
};

} // namespace audio
