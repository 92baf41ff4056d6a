#include "audio/Loudness.h"

#include <ebur128.h>

#include <cmath>
#include <limits>
#include <new>

namespace audio {

struct TLoudnessMeter::TState {
    explicit TState(int mode) : st(ebur128_init(Channels, SampleRate, mode)) {
        if (!st)
            throw std::bad_alloc();
    }
    ~TState() { ebur128_destroy(&st); }
    TState(const TState&) = delete;
    TState& operator=(const TState&) = delete;
    ebur128_state* st;
};

TLoudnessMeter::TLoudnessMeter(bool truePeak)
    : state_(std::make_unique<TState>(EBUR128_MODE_I | EBUR128_MODE_HISTOGRAM |
                                      (truePeak ? EBUR128_MODE_TRUE_PEAK : 0))),
      truePeak_(truePeak) {}

TLoudnessMeter::~TLoudnessMeter() = default;

void TLoudnessMeter::Add(std::span<const int16_t> interleaved) {
    if (ebur128_add_frames_short(state_->st, interleaved.data(), interleaved.size() / Channels) !=
        EBUR128_SUCCESS)
        throw std::bad_alloc();
}

void TLoudnessMeter::Add(std::span<const float> interleaved) {
    if (ebur128_add_frames_float(state_->st, interleaved.data(), interleaved.size() / Channels) !=
        EBUR128_SUCCESS)
        throw std::bad_alloc();
}

TLoudness TLoudnessMeter::Result() const {
    TLoudness result{-std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()};
    double lufs = 0;
    if (ebur128_loudness_global(state_->st, &lufs) == EBUR128_SUCCESS)
        result.integratedLufs = lufs;
    if (truePeak_) {
        double peak = 0;
        for (unsigned ch = 0; ch < Channels; ++ch) {
            double p = 0;
            if (ebur128_true_peak(state_->st, ch, &p) == EBUR128_SUCCESS && p > peak)
                peak = p;
        }
        result.truePeakDbtp = ToDb(peak);
    }
    return result;
}

double TLoudnessMeter::Window(unsigned ms) const {
    double lufs = -std::numeric_limits<double>::infinity();
    ebur128_loudness_window(state_->st, ms, &lufs);
    return lufs;
}

TLoudness MeasureLoudness(std::span<const int16_t> interleaved) {
    TLoudnessMeter meter;
    meter.Add(interleaved);
    return meter.Result();
}

double ToDb(double amplitude) {
    return amplitude > 0 ? 20 * std::log10(amplitude) : -std::numeric_limits<double>::infinity();
}

double FromDb(double db) {
    return std::pow(10.0, db / 20);
}

} // namespace audio
