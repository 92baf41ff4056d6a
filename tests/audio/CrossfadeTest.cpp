// Overlapping joins: where each segment lands and how long the intro gets (short segments clamp
// the overlap), the level through an overlap of two unrelated noises, the outer fades, and peaks of
// a mix that would rise above the ceiling without the limiter.
#include "audio/Crossfade.h"
#include "audio/Fades.h"
#include "audio/Leveller.h"
#include "audio/Loudness.h"
#include "tests/support/ReferenceLoudness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

using namespace audio;

namespace {

using TPcm = std::vector<int16_t>;

// Uniform white noise of frames frames with its peaks at dbfs, different for every seed, the two
// channels unrelated.
TPcm Noise(int64_t frames, double dbfs, uint32_t seed) {
    TPcm pcm(static_cast<size_t>(frames * Channels));
    const double a = FromDb(dbfs) * 32767;
    uint32_t state = seed * 2654435761u + 1;
    for (int16_t& s : pcm) {
        state = state * 1664525u + 1013904223u;
        s = static_cast<int16_t>(std::lrint(a * (static_cast<double>(state >> 8) / (1 << 23) - 1)));
    }
    return pcm;
}

// A sine on both channels, the same phase in every segment made of it.
TPcm Sine(int64_t frames, double hz, double dbfs) {
    TPcm pcm;
    for (int64_t i = 0; i < frames; ++i) {
        const double v = FromDb(dbfs) * std::sin(2 * std::numbers::pi * hz * i / SampleRate);
        const auto s =
            static_cast<int16_t>(std::lrint(std::clamp(v, -1.0, 32767.0 / 32768) * 32768));
        pcm.insert(pcm.end(), {s, s});
    }
    return pcm;
}

struct TJoined {
    TPcm pcm;
    std::vector<int64_t> overlaps;
};

// The segments through a crossfade, handed over as the job hands them.
TJoined Join(std::vector<TPcm> segments, int overlapMs, int fadeInMs = 0, int fadeOutMs = 0,
             double ceilingDbtp = LimiterCeilingDbtp) {
    TJoined out;
    TCrossfade mixer(overlapMs, fadeInMs, fadeOutMs, ceilingDbtp,
                     [&](std::span<const int16_t> pcm) {
                         EXPECT_EQ(pcm.size() % Channels, 0u);
                         out.pcm.insert(out.pcm.end(), pcm.begin(), pcm.end());
                     });
    for (TPcm& s : segments)
        out.overlaps.push_back(mixer.Add(s));
    mixer.Finish();
    return out;
}

// RMS level in dBFS of frames [from, to), both channels.
double LevelDb(const TPcm& pcm, int64_t from, int64_t to) {
    double sum = 0;
    for (int64_t i = from * Channels; i < to * Channels; ++i)
        sum += std::pow(pcm[static_cast<size_t>(i)] / 32768.0, 2);
    return 10 * std::log10(sum / static_cast<double>((to - from) * Channels) + 1e-20);
}

} // namespace

// Each segment starts where the one before ends less the overlap, an overlap is at most half of
// either segment it joins, and the intro is that much shorter. The output is checked against a
// model of the joins: every frame the segment (or, first and last, its fade) outside the overlaps,
// and in them the outgoing segment times cos plus the incoming one times sin.
TEST(Crossfade, SegmentsLandWhereTheOverlapsSayAndOnlyTheOverlapsAreMixed) {
    struct Case {
        const char* name;
        std::vector<int64_t> frames;
        int overlapMs, fadeInMs, fadeOutMs;
        std::vector<int64_t> overlaps; // returned by Add, the first always 0
    };
    const Case cases[] = {
        {"three of 2 s, 500 ms", {88200, 88200, 88200}, 500, 0, 0, {0, 22050, 22050}},
        {"no overlap: end to end", {88200, 88200}, 0, 0, 0, {0, 0}},
        {"a 0.4 s segment between", {88200, 17640, 88200}, 500, 0, 0, {0, 8820, 8820}},
        {"a first segment shorter than the overlap", {13230, 88200}, 1000, 0, 0, {0, 6615}},
        {"the longest overlap: half of 2 s", {88200, 88200}, 10000, 0, 0, {0, 44100}},
        {"one segment", {88200}, 2000, 0, 0, {0}},
        {"single frames", {1, 1, 3}, 10, 0, 0, {0, 0, 0}},
        {"odd lengths", {44101, 44099, 30001}, 700, 0, 0, {0, 22049, 15000}},
        {"outer fades", {88200, 88200, 88200}, 500, 100, 1500, {0, 22050, 22050}},
        {"a fade-out longer than the last segment", {88200, 22050}, 300, 50, 2000, {0, 11025}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TPcm> segments;
        for (size_t i = 0; i < c.frames.size(); ++i)
            segments.push_back(Noise(c.frames[i], -12, static_cast<uint32_t>(i + 1)));
        const TJoined joined = Join(segments, c.overlapMs, c.fadeInMs, c.fadeOutMs);
        ASSERT_EQ(joined.overlaps, c.overlaps);

        // The model, in doubles.
        int64_t total = 0;
        std::vector<int64_t> starts;
        for (size_t i = 0; i < c.frames.size(); ++i) {
            total -= c.overlaps[i];
            starts.push_back(total);
            total += c.frames[i];
        }
        ASSERT_EQ(static_cast<int64_t>(joined.pcm.size()), total * Channels);
        std::vector<double> model(static_cast<size_t>(total * Channels), 0.0);
        for (size_t i = 0; i < segments.size(); ++i) {
            TPcm s = segments[i];
            if (i == 0)
                ApplyFades(s, c.fadeInMs, 0);
            const int64_t n = c.frames[i];
            const int64_t in = c.overlaps[i];
            const int64_t out = i + 1 < segments.size() ? c.overlaps[i + 1] : 0;
            for (int64_t f = 0; f < n; ++f) {
                double gain = 1;
                if (f < in)
                    gain = std::sin(std::numbers::pi / 2 * (f + 0.5) / in);
                else if (f >= n - out)
                    gain = std::cos(std::numbers::pi / 2 * (f - (n - out) + 0.5) / out);
                for (int ch = 0; ch < Channels; ++ch)
                    model[static_cast<size_t>((starts[i] + f) * Channels + ch)] +=
                        gain * s[static_cast<size_t>(f * Channels + ch)];
            }
        }
        const int64_t fade = std::min(FramesOfMs(c.fadeOutMs), c.frames.back());
        for (int64_t f = total - fade; f < total; ++f) {
            const double gain = 0.5 - 0.5 * std::cos(std::numbers::pi * (total - 1 - f + 0.5) /
                                                     static_cast<double>(fade));
            for (int ch = 0; ch < Channels; ++ch)
                model[static_cast<size_t>(f * Channels + ch)] *= gain;
        }
        int64_t worst = 0, unchanged = 0;
        for (size_t k = 0; k < model.size(); ++k) {
            const auto expected = std::lrint(model[k]);
            worst = std::max<int64_t>(worst, std::labs(joined.pcm[k] - expected));
            unchanged += joined.pcm[k] == expected;
        }
        EXPECT_LE(worst, 2); // rounding of the steps
        EXPECT_GE(unchanged, static_cast<int64_t>(model.size()) * 9 / 10);
    }
}

// Two unrelated noises of the same level: through the overlap the level holds within a fraction
// of a decibel (a linear crossfade would dip 3 dB in its middle), and the intro is 2 s shorter.
TEST(Crossfade, EqualPowerHoldsTheLevelThroughTheOverlap) {
    constexpr int64_t Seconds4 = 4 * SampleRate, Overlap = 2 * SampleRate;
    const TJoined joined = Join({Noise(Seconds4, -12, 7), Noise(Seconds4, -12, 8)}, 2000);
    ASSERT_EQ(joined.pcm.size(), static_cast<size_t>((2 * Seconds4 - Overlap) * Channels));
    const double level = LevelDb(joined.pcm, 0, SampleRate);
    EXPECT_NEAR(LevelDb(joined.pcm, 5 * SampleRate, 6 * SampleRate), level, 0.1);
    const int64_t from = Seconds4 - Overlap, window = SampleRate / 20;
    double lowest = 0, highest = -100;
    for (int64_t at = from; at + window <= Seconds4; at += window) {
        const double l = LevelDb(joined.pcm, at, at + window) - level;
        lowest = std::min(lowest, l);
        highest = std::max(highest, l);
    }
    EXPECT_GT(lowest, -0.3);
    EXPECT_LT(highest, 0.3);
}

// Segments brought up against the ceiling, then joined: where they are alike (the same tone in
// phase, the worst case: 3 dB over either alone in the middle) and where they are not (a tone into
// noise), the mix would rise above the ceiling, so it goes through the limiter, and the true peak
// of the intro (libebur128's) stays at the ceiling, with no sample clipped. Away from the overlaps
// the segments come out as they went in. Without loudness the ceiling is full scale.
TEST(Crossfade, MixedPeaksStayUnderTheCeiling) {
    struct Case {
        const char* name;
        double ceiling;
        bool normalize;
        double noisePeak; // dBFS; raw white noise has its own true peaks some dB above
    };
    for (const Case c : {Case{"normalized to -5 LUFS", LimiterCeilingDbtp, true, -0.5},
                         Case{"as captured, near full scale", 0.0, false, -6}}) {
        SCOPED_TRACE(c.name);
        std::vector<TPcm> segments;
        for (int i = 0; i < 3; ++i) {
            TPcm s =
                i == 2 ? Noise(3 * SampleRate, c.noisePeak, 3) : Sine(3 * SampleRate, 441, -0.3);
            if (c.normalize)
                NormalizeLoudness(s, -5);
            segments.push_back(std::move(s));
        }
        // Without a limiter worth the name, the mix goes over.
        ASSERT_GT(ReferenceLoudness(Join(segments, 1000, 0, 0, 12.0).pcm).truePeakDbtp,
                  c.ceiling + 0.5);
        const TJoined joined = Join(segments, 1000, 0, 0, c.ceiling);
        ASSERT_EQ(joined.pcm.size(), static_cast<size_t>(7 * SampleRate * Channels));
        EXPECT_LE(ReferenceLoudness(joined.pcm).truePeakDbtp, c.ceiling + 0.1);
        // The first segment up to a second before its overlap, the last from a second after.
        EXPECT_TRUE(std::equal(joined.pcm.begin(), joined.pcm.begin() + SampleRate * Channels,
                               segments[0].begin()));
        EXPECT_TRUE(std::equal(joined.pcm.end() - SampleRate * Channels, joined.pcm.end(),
                               segments[2].end() - SampleRate * Channels));
    }
}
