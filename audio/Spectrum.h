#pragma once
// The shape of a short piece of sound: energies in 16 bands spaced evenly on a log-frequency scale
// from 80 Hz to 5 kHz, from one Hann-windowed FFT, in decibels with their mean removed (so two
// pieces of the same sound at different levels have the same shape).

#include <array>
#include <complex>
#include <span>
#include <vector>

namespace audio {

class TSpectrum {
  public:
    static constexpr int Bands = 16;
    static constexpr size_t FftSize = 4096;
    using TShape = std::array<float, Bands>;

    // sampleRate: the rate of the samples handed to Shape.
    explicit TSpectrum(double sampleRate);
    // The shape of the first FftSize samples (missing ones count as silence).
    TShape Shape(std::span<const float> samples);

  private:
    void Fft();

    std::vector<float> window_;
    std::vector<std::complex<float>> twiddle_;
    std::vector<size_t> reversed_;
    std::vector<std::complex<float>> data_;
    std::array<size_t, Bands + 1> edges_{}; // first FFT bin of every band, then the end
};

} // namespace audio
