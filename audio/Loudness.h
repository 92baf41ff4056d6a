#pragma once
// Loudness of a piece of audio after ITU-R BS.1770 / EBU R128, measured by libebur128.

#include "audio/AudioFormat.h"

#include <memory>
#include <span>

namespace audio {

// Integrated loudness in LUFS (minus infinity for silence, which the gate removes entirely) and
// the true peak in dBTP (4x oversampled; minus infinity for digital silence).
struct TLoudness {
    double integratedLufs;
    double truePeakDbtp;
};

// A running measurement; frames can be added in pieces of any size.
class TLoudnessMeter {
  public:
    explicit TLoudnessMeter(bool truePeak = true);
    ~TLoudnessMeter();
    TLoudnessMeter(const TLoudnessMeter&) = delete;
    TLoudnessMeter& operator=(const TLoudnessMeter&) = delete;

    void Add(std::span<const int16_t> interleaved);
    void Add(std::span<const float> interleaved); // full scale is 1.0
    TLoudness Result() const;
    // Loudness of the last ms milliseconds added (at most 400), in LUFS.
    double Window(unsigned ms) const;

  private:
    struct TState; // libebur128's state
    std::unique_ptr<TState> state_;
    bool truePeak_;
};

TLoudness MeasureLoudness(std::span<const int16_t> interleaved);

// Decibels of a linear amplitude ratio and back.
double ToDb(double amplitude);
double FromDb(double db);

} // namespace audio
