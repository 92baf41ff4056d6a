#include "audio/Leveller.h"

#include "audio/Loudness.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <numbers>
#include <vector>

namespace audio {

namespace {

constexpr int64_t LookAheadFrames = SampleRate * 5 / 1000;
constexpr double ReleaseSeconds = 0.15;

// Four-times oversampling of the peak detector: the three points between two samples, by a
// Hann-windowed sinc of 16 taps per phase (samples j-7 .. j+8).
constexpr int TapsBefore = 7;
constexpr int Taps = 16;

std::array<std::array<float, Taps>, 3> MakeInterpolator() {
    std::array<std::array<float, Taps>, 3> h{};
    for (int p = 1; p <= 3; ++p) {
        const double t = p / 4.0;
        for (int i = 0; i < Taps; ++i) {
            const double u = (i - TapsBefore) - t;
            const double sinc = std::sin(std::numbers::pi * u) / (std::numbers::pi * u);
            const double window = 0.5 + 0.5 * std::cos(std::numbers::pi * u / 8.5);
            h[p - 1][i] = static_cast<float>(sinc * window);
        }
    }
    return h;
}

const std::array<std::array<float, Taps>, 3>& Interpolator() {
    static const auto interp = MakeInterpolator();
    return interp;
}

// A sample at full scale 1.0: a 16-bit one scaled (exactly, by a power of two), a float as it is.
float Unit(int16_t s) {
    return s * (1.0f / 32768);
}
float Unit(float s) {
    return s;
}

// The largest magnitude, full scale 1.0, of frame j and of the three points after it on the way
// to frame j+1, over both channels.
template <class Sample> float FramePeak(std::span<const Sample> pcm, int64_t j) {
    const auto& interp = Interpolator();
    const int64_t frames = static_cast<int64_t>(pcm.size()) / Channels;
    float peak = 0;
    for (int ch = 0; ch < Channels; ++ch) {
        float x[Taps];
        for (int i = 0; i < Taps; ++i) {
            const int64_t f = j - TapsBefore + i;
            x[i] = f < 0 || f >= frames ? 0.0f : Unit(pcm[f * Channels + ch]);
        }
        peak = std::max(peak, std::fabs(x[TapsBefore]));
        for (const auto& h : interp) {
            float v = 0;
            for (int i = 0; i < Taps; ++i)
                v += h[i] * x[i];
            peak = std::max(peak, std::fabs(v));
        }
    }
    return peak;
}

// The most any phase of the interpolator can amplify, and at least 1 (the sample itself), with a
// little room for the rounding of the filter's sums: no point between samples lies above the
// largest sample of its window times this.
float TapsGain() {
    static const float gain = [] {
        float most = 1;
        for (const auto& h : Interpolator()) {
            float sum = 0;
            for (const float tap : h)
                sum += std::fabs(tap);
            most = std::max(most, sum);
        }
        return most * 1.001f;
    }();
    return gain;
}

// A cheap upper bound of FramePeak over a block of frames, which lets the search for peaks skip
// the blocks that cannot hold one: no point between samples lies above the largest sample of its
// window times the sum of the magnitudes of the interpolator's taps.
template <class Sample> class TPeakBound {
  public:
    explicit TPeakBound(std::span<const Sample> pcm) : pcm_(pcm) {}

    // At least FramePeak of every frame of the block that holds frame j.
    float Of(int64_t j) {
        if (j / BlockFrames != block_) {
            block_ = j / BlockFrames;
            const int64_t frames = static_cast<int64_t>(pcm_.size()) / Channels;
            const int64_t from = std::max<int64_t>(0, block_ * BlockFrames - TapsBefore);
            const int64_t to =
                std::min(frames, block_ * BlockFrames + BlockFrames + Taps - TapsBefore);
            float largest = 0;
            for (int64_t i = from * Channels; i < to * Channels; ++i)
                largest = std::max(largest, std::fabs(Unit(pcm_[i])));
            bound_ = largest * TapsGain();
        }
        return bound_;
    }

    static constexpr int64_t BlockFrames = 32;

  private:
    std::span<const Sample> pcm_;
    int64_t block_ = -1;
    float bound_ = 0;
};

// The limiter over a buffer, handing each output frame (as floats, full scale 1.0) to the sink in
// order. Output frame n is produced only after input frame n + LookAheadFrames + 8 was read, so a
// sink may write it back into the buffer it reads.
template <class Sample, class Sink>
void RunLimiter(std::span<const Sample> pcm, double gainDb, double ceilingDbtp, Sink&& sink) {
    const int64_t frames = static_cast<int64_t>(pcm.size()) / Channels;
    if (frames == 0)
        return;
    const float gain = static_cast<float>(FromDb(gainDb));
    const float ceiling = static_cast<float>(FromDb(ceilingDbtp));
    const int64_t a = LookAheadFrames;
    const float release = static_cast<float>(1 - std::exp(-1.0 / (ReleaseSeconds * SampleRate)));

    auto sample = [&](int64_t frame, int ch) -> float {
        return frame < 0 || frame >= frames ? 0.0f : Unit(pcm[frame * Channels + ch]);
    };
    // The gain that keeps frame j (and the points up to frame j+1) at the ceiling.
    TPeakBound<Sample> bound(pcm);
    auto needed = [&](int64_t j) -> float {
        if (j >= frames || bound.Of(j) * gain <= ceiling)
            return 1.0f;
        const float peak = FramePeak<Sample>(pcm, j) * gain;
        return peak > ceiling ? ceiling / peak : 1.0f;
    };

    // m[k]: the smallest needed gain over frames k .. k+a (a sliding minimum); r[k]: m with a slow
    // release; the gain of frame n is the mean of r over n-a .. n. Each r[k] in that mean covers
    // frame n, so the gain never exceeds what frame n needs, and it falls linearly over 5 ms.
    std::deque<std::pair<int64_t, float>> window;
    std::vector<float> ring(static_cast<size_t>(a + 1));
    size_t ringPos = 0;
    double ringSum = 0;
    float r = 1.0f;
    float out[Channels];
    for (int64_t j = 0; j < frames + a; ++j) {
        const float c = needed(j);
        while (!window.empty() && window.back().second >= c)
            window.pop_back();
        window.emplace_back(j, c);
        const int64_t k = j - a;
        if (k < 0)
            continue;
        while (window.front().first < k)
            window.pop_front();
        const float m = window.front().second;
        if (k == 0) {
            r = m;
            std::fill(ring.begin(), ring.end(), m);
            ringSum = static_cast<double>(m) * static_cast<double>(ring.size());
        } else {
            r = std::min(m, r + release * (1 - r));
        }
        ringSum += r - ring[ringPos];
        ring[ringPos] = r;
        ringPos = (ringPos + 1) % ring.size();
        const float g = gain * static_cast<float>(ringSum / static_cast<double>(ring.size()));
        for (int ch = 0; ch < Channels; ++ch)
            out[ch] = sample(k, ch) * g;
        sink(k, out);
    }
}

// Full scale 1.0 to a sample, rounded to the nearest (halves away from zero). Written without a
// library call so that the loops over a whole segment can become vector code (GCC does so at -O3,
// the Release build; at -O2 they stay scalar).
int16_t ToSample(float v) {
    const float scaled = std::clamp(v * 32768.0f, -32768.0f, 32767.0f);
    return static_cast<int16_t>(static_cast<int>(scaled + (scaled < 0 ? -0.5f : 0.5f)));
}

// Every sample times the gain, in blocks of fixed size like SamplePeak.
void ApplyGain(std::span<int16_t> pcm, float gain) {
    constexpr size_t Block = 32;
    const float g = gain / 32768;
    size_t i = 0;
    for (; i + Block <= pcm.size(); i += Block)
        for (size_t k = 0; k < Block; ++k)
            pcm[i + k] = ToSample(static_cast<float>(pcm[i + k]) * g);
    for (; i < pcm.size(); ++i)
        pcm[i] = ToSample(static_cast<float>(pcm[i]) * g);
}

// The largest magnitude of the samples, full scale 32768. Taken in blocks of fixed size, which an
// optimising build turns into vector code.
int SamplePeak(std::span<const int16_t> pcm) {
    constexpr size_t Block = 32;
    int peak = 0;
    size_t i = 0;
    for (; i + Block <= pcm.size(); i += Block) {
        int block = 0;
        for (size_t k = 0; k < Block; ++k)
            block = std::max(block, std::abs(static_cast<int>(pcm[i + k])));
        peak = std::max(peak, block);
    }
    for (; i < pcm.size(); ++i)
        peak = std::max(peak, std::abs(static_cast<int>(pcm[i])));
    return peak;
}

// The integrated loudness the limiter's output would have.
double LimitedLoudness(std::span<const int16_t> interleaved, double gainDb, double ceilingDbtp) {
    TLoudnessMeter meter;
    std::vector<float> chunk;
    chunk.reserve(4096 * Channels);
    RunLimiter<int16_t>(interleaved, gainDb, ceilingDbtp, [&](int64_t, const float* v) {
        chunk.insert(chunk.end(), v, v + Channels);
        if (chunk.size() == chunk.capacity()) {
            meter.Add(std::span<const float>(chunk));
            chunk.clear();
        }
    });
    meter.Add(std::span<const float>(chunk));
    return meter.Integrated();
}

} // namespace

void LimitInPlace(std::span<int16_t> interleaved, double gainDb, double ceilingDbtp) {
    RunLimiter<int16_t>(interleaved, gainDb, ceilingDbtp, [&](int64_t frame, const float* v) {
        for (int ch = 0; ch < Channels; ++ch)
            interleaved[frame * Channels + ch] = ToSample(v[ch]);
    });
}

void LimitMix(std::span<const float> mix, std::span<int16_t> out, double ceilingDbtp) {
    RunLimiter<float>(mix, 0.0, ceilingDbtp, [&](int64_t frame, const float* v) {
        for (int ch = 0; ch < Channels; ++ch)
            out[frame * Channels + ch] = ToSample(v[ch]);
    });
}

TLevelResult NormalizeLoudness(std::span<int16_t> interleaved, double targetLufs,
                               double ceilingDbtp) {
    TLoudnessMeter meter;
    meter.Add(interleaved);
    TLevelResult result{meter.Integrated(), 0, false, meter.Integrated()};
    if (!std::isfinite(result.measuredLufs))
        return result;
    result.gainDb = std::min(targetLufs - result.measuredLufs, MaxGainDb);
    // The true peak is looked for only where some point between samples could reach the ceiling:
    // none lies above the sample peak times the interpolator's summed tap magnitudes. The search,
    // though it passes over the blocks that cannot hold a peak, is the costliest part of the work.
    bool fits = ToDb(SamplePeak(interleaved) / 32768.0 * TapsGain()) + result.gainDb <= ceilingDbtp;
    if (!fits) {
        // Does any point between samples rise above the ceiling once the gain is applied?
        const auto above = static_cast<float>(FromDb(ceilingDbtp - result.gainDb));
        const auto frames = static_cast<int64_t>(interleaved.size()) / Channels;
        TPeakBound<int16_t> bound(interleaved);
        fits = true;
        for (int64_t j = 0; j < frames && fits; ++j) {
            if (bound.Of(j) <= above)
                j += TPeakBound<int16_t>::BlockFrames - 1 - j % TPeakBound<int16_t>::BlockFrames;
            else
                fits = FramePeak<int16_t>(interleaved, j) <= above;
        }
    }
    if (fits) {
        ApplyGain(interleaved, static_cast<float>(FromDb(result.gainDb)));
        result.achievedLufs = result.measuredLufs + result.gainDb;
        return result;
    }
    // Limiting takes away some loudness: dry runs measure how much, and the gain makes up for it,
    // a few times at most, since more gain means a little more limiting.
    result.limited = true;
    for (int round = 0; round < 3 && result.gainDb < MaxGainDb; ++round) {
        const double shortfall =
            targetLufs - LimitedLoudness(interleaved, result.gainDb, ceilingDbtp);
        if (!std::isfinite(shortfall) || shortfall < 0.1)
            break;
        result.gainDb = std::min(result.gainDb + shortfall, MaxGainDb);
    }
    LimitInPlace(interleaved, result.gainDb, ceilingDbtp);
    result.achievedLufs = MeasureLoudness(interleaved);
    return result;
}

TTruePeakMeter::TTruePeakMeter()
    : held_(static_cast<size_t>(TapsBefore) * Channels), first_(-TapsBefore) {}

void TTruePeakMeter::Scan(int64_t endFrame) {
    const std::span<const float> held(held_);
    TPeakBound<float> bound(held);
    for (int64_t j = next_ - first_; j < endFrame - first_; ++j) {
        // A block whose bound cannot beat the peak so far is passed over.
        if (bound.Of(j) <= peak_)
            j += TPeakBound<float>::BlockFrames - 1 - j % TPeakBound<float>::BlockFrames;
        else
            peak_ = std::max(peak_, FramePeak<float>(held, j));
    }
    next_ = std::max(next_, endFrame);
}

void TTruePeakMeter::Add(std::span<const float> interleaved) {
    held_.insert(held_.end(), interleaved.begin(), interleaved.end());
    const int64_t end = first_ + static_cast<int64_t>(held_.size()) / Channels;
    // A frame is looked at once the frames its interpolation reads are all here.
    Scan(end - (Taps - TapsBefore));
    // Keep what the frames not yet looked at still read.
    const int64_t keepFrom = next_ - TapsBefore;
    if (keepFrom - first_ > 8192) {
        held_.erase(held_.begin(), held_.begin() + (keepFrom - first_) * Channels);
        first_ = keepFrom;
    }
}

double TTruePeakMeter::Finish() {
    // After the last frame the stream is silence, as FramePeak takes it.
    Scan(first_ + static_cast<int64_t>(held_.size()) / Channels);
    return ToDb(peak_);
}

} // namespace audio
