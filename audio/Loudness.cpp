#include "audio/Loudness.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace audio {

namespace {

constexpr double MinusInfinity = -std::numeric_limits<double>::infinity();
constexpr int StepsPerBlock = 4;           // 400 ms blocks, one every 100 ms
constexpr double AbsoluteGateLufs = -70.0; // blocks below it are not counted at all
constexpr double RelativeGateLu = -10.0;   // nor blocks this far below the ones above the gate

// Loudness of a mean square summed over the channels (both weighted 1.0).
double LufsOf(double energy) {
    return energy > 0 ? -0.691 + 10 * std::log10(energy) : MinusInfinity;
}
double EnergyOf(double lufs) {
    return std::pow(10.0, (lufs + 0.691) / 10);
}

} // namespace

// The two K-weighting stages of BS.1770 as analogue prototypes (a high shelf of about +4 dB above
// 1.7 kHz, then a high-pass at 38 Hz), mapped to the sample rate by the bilinear transform; at
// 48 kHz they give the coefficients the recommendation lists.
TLoudnessMeter::TLoudnessMeter() {
    {
        const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
        const double k = std::tan(std::numbers::pi * f0 / SampleRate);
        const double vh = std::pow(10.0, gainDb / 20);
        const double vb = std::pow(vh, 0.4996667741545416);
        const double a0 = 1 + k / q + k * k;
        shelf_ = {(vh + vb * k / q + k * k) / a0, 2 * (k * k - vh) / a0,
                  (vh - vb * k / q + k * k) / a0, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0};
    }
    {
        const double f0 = 38.13547087602444, q = 0.5003270373238773;
        const double k = std::tan(std::numbers::pi * f0 / SampleRate);
        const double a0 = 1 + k / q + k * k;
        highPass_ = {1, -2, 1, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0};
    }
}

template <class Sample>
void TLoudnessMeter::AddFrames(const Sample* interleaved, size_t frames, double scale) {
    // Both channels run side by side in one vector register; the filters are recursive, so this
    // is the parallelism there is.
    static_assert(Channels == 2);
    using TPair = double __attribute__((vector_size(2 * sizeof(double))));
    const TBiquad s = shelf_, h = highPass_;
    TPair s0 = {state_[0][0][0], state_[0][1][0]}, s1 = {state_[0][0][1], state_[0][1][1]};
    TPair h0 = {state_[1][0][0], state_[1][1][0]}, h1 = {state_[1][0][1], state_[1][1][1]};
    while (frames > 0) {
        const auto n = static_cast<size_t>(
            std::min<int64_t>(StepFrames - stepFrames_, static_cast<int64_t>(frames)));
        TPair sum = {0, 0};
        for (size_t f = 0; f < n; ++f) {
            const TPair x = TPair{static_cast<double>(interleaved[f * 2]),
                                  static_cast<double>(interleaved[f * 2 + 1])} *
                            scale;
            const TPair y = s.b0 * x + s0;
            s0 = s.b1 * x - s.a1 * y + s1;
            s1 = s.b2 * x - s.a2 * y;
            const TPair z = h.b0 * y + h0;
            h0 = h.b1 * y - h.a1 * z + h1;
            h1 = h.b2 * y - h.a2 * z;
            sum += z * z;
        }
        stepSum_ += sum[0] + sum[1];
        interleaved += n * Channels;
        frames -= n;
        stepFrames_ += static_cast<int64_t>(n);
        if (stepFrames_ == StepFrames)
            EndStep();
    }
    for (int c = 0; c < Channels; ++c) {
        state_[0][c][0] = s0[c];
        state_[0][c][1] = s1[c];
        state_[1][c][0] = h0[c];
        state_[1][c][1] = h1[c];
    }
}

void TLoudnessMeter::EndStep() {
    steps_.push_back(stepSum_ / static_cast<double>(StepFrames));
    stepSum_ = 0;
    stepFrames_ = 0;
}

void TLoudnessMeter::Add(std::span<const int16_t> interleaved) {
    AddFrames(interleaved.data(), interleaved.size() / Channels, 1.0 / 32768);
}

void TLoudnessMeter::Add(std::span<const float> interleaved) {
    AddFrames(interleaved.data(), interleaved.size() / Channels, 1.0);
}

double TLoudnessMeter::Integrated() const {
    // Block b covers steps b .. b+3.
    const size_t steps = steps_.size();
    if (steps < StepsPerBlock)
        return MinusInfinity;
    std::vector<double> blocks;
    blocks.reserve(steps - StepsPerBlock + 1);
    double window = 0;
    for (size_t i = 0; i < steps; ++i) {
        window += steps_[i];
        if (i >= StepsPerBlock)
            window -= steps_[i - StepsPerBlock];
        if (i + 1 >= StepsPerBlock)
            blocks.push_back(window / StepsPerBlock);
    }
    auto gatedMean = [&](double threshold) {
        double sum = 0;
        size_t count = 0;
        for (const double e : blocks)
            if (e >= threshold) {
                sum += e;
                ++count;
            }
        return count ? sum / static_cast<double>(count) : 0.0;
    };
    const double aboveAbsolute = gatedMean(EnergyOf(AbsoluteGateLufs));
    if (aboveAbsolute <= 0)
        return MinusInfinity;
    const double relativeGate =
        std::max(aboveAbsolute * std::pow(10.0, RelativeGateLu / 10), EnergyOf(AbsoluteGateLufs));
    return LufsOf(gatedMean(relativeGate));
}

double TLoudnessMeter::Momentary() const {
    const size_t steps = steps_.size();
    if (steps < StepsPerBlock)
        return MinusInfinity;
    double sum = 0;
    for (size_t i = steps - StepsPerBlock; i < steps; ++i)
        sum += steps_[i];
    return LufsOf(sum / StepsPerBlock);
}

double MeasureLoudness(std::span<const int16_t> interleaved) {
    TLoudnessMeter meter;
    meter.Add(interleaved);
    return meter.Integrated();
}

double ToDb(double amplitude) {
    return amplitude > 0 ? 20 * std::log10(amplitude) : MinusInfinity;
}

double FromDb(double db) {
    return std::pow(10.0, db / 20);
}

} // namespace audio
