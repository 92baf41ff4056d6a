#pragma once
// Integrated loudness of a piece of audio after ITU-R BS.1770-4 / EBU R128: K-weighting, the
// mean square of 400 ms blocks every 100 ms, an absolute gate at -70 LUFS and a relative gate
// 10 LU below the loudness of the blocks above it. The tests hold it to libebur128's figures.

#include "audio/AudioFormat.h"

#include <span>
#include <vector>

namespace audio {

// A running measurement; frames can be added in pieces of any size.
class TLoudnessMeter {
  public:
    TLoudnessMeter();

    void Add(std::span<const int16_t> interleaved);
    void Add(std::span<const float> interleaved); // full scale is 1.0
    // Integrated loudness in LUFS; minus infinity for less than one block, or for silence, which
    // the gate removes entirely.
    double Integrated() const;
    // Momentary loudness: the last four whole 100 ms steps added, in LUFS (minus infinity before
    // there are four).
    double Momentary() const;

    static constexpr int64_t StepFrames = SampleRate / 10;

  private:
    struct TBiquad {
        double b0, b1, b2, a1, a2;
    };
    template <class Sample> void AddFrames(const Sample* interleaved, size_t frames, double scale);
    void EndStep();

    // Filter state by stage, channel and delay (transposed direct form II).
    double state_[2][Channels][2] = {};
    TBiquad shelf_;
    TBiquad highPass_;
    double stepSum_ = 0;        // weighted sum of squares of the step so far
    int64_t stepFrames_ = 0;    // frames in the step so far
    std::vector<double> steps_; // mean square of every whole step
};

// Integrated loudness of the frames, in LUFS.
double MeasureLoudness(std::span<const int16_t> interleaved);

// Decibels of a linear amplitude ratio and back.
double ToDb(double amplitude);
double FromDb(double db);

} // namespace audio
