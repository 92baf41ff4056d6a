#pragma once
// What the analysis of a track's music works on, measured in one pass over the track, downmixed
// and decimated to an eighth of the rate (5512.5 Hz: beats, chords and loudness need no more):
//  - onset strength every 64 samples (11.6 ms), from 256-point spectra: how much the log energy
//    of 16 bands from 40 Hz up rose since the step before;
//  - every 512 samples (93 ms), from a 2048-point spectrum of the samples up to there: the
//    energy of every pitch class (55 Hz to 2.5 kHz), the flatness of the spectrum over 300 Hz to
//    2.7 kHz (1 for noise, near 0 for tones), and the mean square of the samples;
//  - every 0.4 s block: its loudness (the K-weighted energy of the spectra whose middle lies in
//    it, in LUFS) and the shape of its spectrum (16 bands from 80 Hz up, in dB less their mean).
// Only these are kept: about 30 bytes per 93 ms. Spectra come from aubio's FFT, magnitudes only
// (no phases, which cost more than the transforms).

#include "audio/AudioFormat.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace audio {

// Why the spectra cannot be made (aubio cannot be opened or lacks a function: the library and the
// loader's reason, in the user's language); empty when they can. Without them the analysis finds
// no beats and no sections, and a segment is cut as it would be without the analysis.
std::string MusicLibraryProblem();

class TMusicFeatures {
  public:
    static constexpr int Decimation = 8;
    static constexpr double Rate = static_cast<double>(SampleRate) / Decimation;
    static constexpr int OnsetHop = 64;
    static constexpr int OnsetSize = 256;
    static constexpr int ChromaHop = 512;
    static constexpr int ChromaSize = 2048;
    static constexpr int BlockSamples = SampleRate * 2 / 5 / Decimation; // 0.4 s
    static constexpr int ShapeBands = 16;
    using TChroma = std::array<float, 12>;
    using TShape = std::array<float, ShapeBands>;

    TMusicFeatures();
    ~TMusicFeatures();
    TMusicFeatures(const TMusicFeatures&) = delete;
    TMusicFeatures& operator=(const TMusicFeatures&) = delete;

    // Feeds the next frames of the track, from its first frame on.
    void Add(std::span<const int16_t> interleaved);

    // Whether the spectra could be made (aubio gave its objects); without them every list is
    // empty.
    bool Usable() const;
    int64_t Frames() const { return frames_; }
    // Onset strength per OnsetHop; entry k measures the rise at about OnsetTime(k).
    const std::vector<float>& Onset() const { return onset_; }
    // The time of onset entry k, in decimated samples from the track's start.
    static double OnsetTime(double k);
    // Per ChromaHop: entry k from the spectrum of the ChromaSize samples ending at
    // (k + 1) * ChromaHop.
    const std::vector<TChroma>& Chroma() const { return chroma_; }
    const std::vector<float>& Flatness() const { return flatness_; }
    const std::vector<float>& Power() const { return power_; }
    // Per whole block.
    const std::vector<float>& BlockLufs() const { return blockLufs_; }
    const std::vector<TShape>& BlockShapes() const { return shapes_; }
    // The loudness of the whole track: the blocks above -70 LUFS and above 10 LU under their mean
    // loudness (minus infinity for silence).
    double TrackLufs() const;
    // Ends the measuring: the blocks' loudness and shapes are final (called by the first of the
    // lists' users after the last Add; Add may not follow).
    void Finish();

  private:
    struct TFft;
    void Sample(float v);
    void OnsetStep();
    void ChromaStep();

    std::unique_ptr<TFft> fft_;
    int64_t frames_ = 0;
    float decimSum_ = 0;
    int decimCount_ = 0;
    // The samples: the last ChromaSize of them, twice over (sample i at i % ChromaSize and
    // ChromaSize later), so that every window is one run of memory.
    std::vector<float> ring_;
    int64_t written_ = 0;
    std::vector<float> bandsBefore_;
    std::vector<float> onset_;
    std::vector<TChroma> chroma_;
    std::vector<float> flatness_;
    std::vector<float> power_;
    double hopPower_ = 0;
    // Per block begun: the K-weighted mean square and the band energies of its spectra, and how
    // many spectra they sum.
    struct TBlockSum {
        double meanSquare = 0;
        std::array<double, ShapeBands> bands{};
        int spectra = 0;
    };
    std::vector<TBlockSum> blockSums_;
    std::vector<float> blockLufs_;
    std::vector<TShape> shapes_;
    bool finished_ = false;
};

} // namespace audio
