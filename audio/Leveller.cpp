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

// The largest magnitude, full scale 1.0, of frame j and of the three points after it on the way
// to frame j+1, over both channels.
float FramePeak(std::span<const int16_t> pcm, int64_t j) {
    static const auto interp = MakeInterpolator();
    constexpr float Scale = 1.0f / 32768;
    const int64_t frames = static_cast<int64_t>(pcm.size()) / Channels;
    float peak = 0;
    for (int ch = 0; ch < Channels; ++ch) {
        float x[Taps];
        for (int i = 0; i < Taps; ++i) {
            const int64_t f = j - TapsBefore + i;
            x[i] = f < 0 || f >= frames ? 0.0f : pcm[f * Channels + ch] * Scale;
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

// The limiter over a buffer, handing each output frame (as floats, full scale 1.0) to the sink in
// order. Output frame n is produced only after input frame n + LookAheadFrames + 8 was read, so a
// sink may write it back into the buffer it reads.
template <class Sink>
void RunLimiter(std::span<const int16_t> pcm, double gainDb, double ceilingDbtp, Sink&& sink) {
    const int64_t frames = static_cast<int64_t>(pcm.size()) / Channels;
    if (frames == 0)
        return;
    const float gain = static_cast<float>(FromDb(gainDb));
    const float ceiling = static_cast<float>(FromDb(ceilingDbtp));
    const int64_t a = LookAheadFrames;
    const float release = static_cast<float>(1 - std::exp(-1.0 / (ReleaseSeconds * SampleRate)));
    constexpr float Scale = 1.0f / 32768;

    auto sample = [&](int64_t frame, int ch) -> float {
        return frame < 0 || frame >= frames ? 0.0f : pcm[frame * Channels + ch] * Scale;
    };
    // The gain that keeps frame j (and the points up to frame j+1) at the ceiling.
    auto needed = [&](int64_t j) -> float {
        if (j >= frames)
            return 1.0f;
        const float peak = FramePeak(pcm, j) * gain;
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

int16_t ToSample(float v) {
    return static_cast<int16_t>(std::clamp(std::lrintf(v * 32768), -32768L, 32767L));
}

// The integrated loudness the limiter's output would have.
double LimitedLoudness(std::span<const int16_t> interleaved, double gainDb, double ceilingDbtp) {
    TLoudnessMeter meter;
    std::vector<float> chunk;
    chunk.reserve(4096 * Channels);
    RunLimiter(interleaved, gainDb, ceilingDbtp, [&](int64_t, const float* v) {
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
    RunLimiter(interleaved, gainDb, ceilingDbtp, [&](int64_t frame, const float* v) {
        for (int ch = 0; ch < Channels; ++ch)
            interleaved[frame * Channels + ch] = ToSample(v[ch]);
    });
}

TLevelResult NormalizeLoudness(std::span<int16_t> interleaved, double targetLufs,
                               double ceilingDbtp) {
    TLoudnessMeter meter;
    meter.Add(interleaved);
    TLevelResult result{meter.Integrated(), 0, false};
    if (!std::isfinite(result.measuredLufs))
        return result;
    result.gainDb = std::min(targetLufs - result.measuredLufs, MaxGainDb);
    // The true peak is looked for only where the sample peak comes near the ceiling: points
    // between samples seldom lie more than 3 dB above them, and the search costs more than the
    // rest of the work together.
    int samplePeak = 0;
    for (const int16_t s : interleaved)
        samplePeak = std::max(samplePeak, std::abs(static_cast<int>(s)));
    bool fits = ToDb(samplePeak / 32768.0) + result.gainDb <= ceilingDbtp - 3;
    if (!fits) {
        float truePeak = 0;
        const auto frames = static_cast<int64_t>(interleaved.size()) / Channels;
        for (int64_t j = 0; j < frames; ++j)
            truePeak = std::max(truePeak, FramePeak(interleaved, j));
        fits = ToDb(truePeak) + result.gainDb <= ceilingDbtp;
    }
    if (fits) {
        const float gain = static_cast<float>(FromDb(result.gainDb));
        for (auto& s : interleaved)
            s = ToSample(s * (gain / 32768));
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
    return result;
}

} // namespace audio
