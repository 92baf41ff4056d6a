#pragma once
// Where the sound of a track begins, read as a stream from a starting point.
//
// The rule: the audio is cut into 10 ms blocks. A block is audible when its RMS level over both
// channels is above -50 dBFS (full scale: a square wave at the largest sample value). The sound
// starts at the first audible block of which at least half the 100 ms that begin with it (five
// of ten blocks; of fewer at the end of the track) are audible too, so a lone click in a quiet
// lead-in does not count. The start is the beginning of that block, counted in frames from the
// first frame fed.

#include "audio/AudioFormat.h"

#include <deque>
#include <optional>
#include <span>

namespace audio {

inline constexpr double SoundThresholdDbfs = -50.0;

class TSoundStart {
  public:
    // Feeds the next frames; does nothing once the start is found.
    void Add(std::span<const int16_t> interleaved);
    // The start once known; after Finish, empty means the track never became audible.
    std::optional<int64_t> Start() const { return start_; }
    bool Found() const { return start_.has_value(); }
    // The end of the track: the last blocks are judged on what there is.
    void Finish();

    static constexpr int64_t BlockFrames = SampleRate / 100;
    static constexpr size_t SpanBlocks = 10;

  private:
    void Judge(bool final);

    std::deque<double> blocks_; // mean square of the blocks not yet judged
    int64_t firstBlock_ = 0;    // number of the block at the front of blocks_
    double sum_ = 0;            // sum of squares of the block being filled
    int64_t filled_ = 0;        // frames in the block being filled
    std::optional<int64_t> start_;
};

} // namespace audio
