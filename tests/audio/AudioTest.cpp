#include "audio/AutoStart.h"
#include "audio/Fades.h"
#include "audio/Leveller.h"
#include "audio/Loudness.h"
#include "audio/SegmentEffects.h"
#include "audio/SoundStart.h"
#include "tests/support/ReferenceLoudness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <span>
#include <numbers>
#include <vector>

using namespace audio;

namespace {

// Stereo test signals built piece by piece; a piece is a function of the time in seconds giving
// the sample of both channels (full scale 1.0).
class TSignal {
  public:
    TSignal& Add(double seconds, const std::function<double(double)>& f) {
        return Add(seconds, f, f);
    }
    // A piece whose two channels differ.
    TSignal& Add(double seconds, const std::function<double(double)>& left,
                 const std::function<double(double)>& right) {
        const auto n = static_cast<int64_t>(seconds * SampleRate);
        for (int64_t i = 0; i < n; ++i) {
            const double t = static_cast<double>(i) / SampleRate;
            pcm.push_back(Sample(left(t)));
            pcm.push_back(Sample(&right == &left ? pcm.back() / 32768.0 : right(t)));
        }
        return *this;
    }
    double Seconds() const { return static_cast<double>(pcm.size()) / Channels / SampleRate; }
    std::vector<int16_t> pcm;

  private:
    static int16_t Sample(double v) {
        return static_cast<int16_t>(std::lrint(std::clamp(v, -1.0, 32767.0 / 32768) * 32768));
    }
};

std::function<double(double)> Tone(double hz, double dbfs) {
    const double a = FromDb(dbfs);
    return [=](double t) { return a * std::sin(2 * std::numbers::pi * hz * t); };
}
std::function<double(double)> Mix(std::function<double(double)> f,
                                  std::function<double(double)> g) {
    return [=](double t) { return f(t) + g(t); };
}
// White noise with its peaks at dbfs, the same on every run.
std::function<double(double)> Noise(double dbfs) {
    auto state = std::make_shared<uint32_t>(12345);
    const double a = FromDb(dbfs);
    return [=](double) {
        *state = *state * 1664525u + 1013904223u;
        return a * (static_cast<double>(*state >> 8) / (1 << 23) - 1);
    };
}
// A body of music-like sound: a chord, with a beat every half second.
std::function<double(double)> Body(double hz, double dbfs) {
    const double a = FromDb(dbfs);
    return [=](double t) {
        const double beat = 0.6 + 0.4 * std::exp(-8 * std::fmod(t, 0.5));
        return a * beat *
               (std::sin(2 * std::numbers::pi * hz * t) +
                0.5 * std::sin(2 * std::numbers::pi * 1.5 * hz * t) +
                0.3 * std::sin(2 * std::numbers::pi * 2 * hz * t));
    };
}

// RMS level in dBFS of the frames [from, to) of one channel.
double LevelDb(const std::vector<int16_t>& pcm, int64_t from, int64_t to) {
    double sum = 0;
    for (int64_t i = from; i < to; ++i)
        sum += std::pow(pcm[i * Channels] / 32768.0, 2);
    return 10 * std::log10(sum / static_cast<double>(to - from) + 1e-20);
}

} // namespace

// The meter gives libebur128's integrated loudness across the spectrum (where the K-weighting
// filters shape it most), for gated quiet passages, and whatever the pieces it is fed in.
TEST(Loudness, MeterAgreesWithLibebur128) {
    std::vector<std::pair<const char*, TSignal>> cases;
    cases.push_back({"30 Hz", TSignal().Add(3, Tone(30, -6))});
    cases.push_back({"1 kHz at -23 dBFS", TSignal().Add(3, Tone(1000, -23))});
    cases.push_back({"15 kHz", TSignal().Add(3, Tone(15000, -12))});
    cases.push_back({"noise", TSignal().Add(3, Noise(-3))});
    cases.push_back({"chord with beats", TSignal().Add(5, Body(110, -20))});
    // The relative gate drops the quiet half; the absolute gate drops the hiss at the end.
    cases.push_back({"loud, quiet, hiss",
                     TSignal().Add(2, Tone(440, -10)).Add(3, Tone(440, -40)).Add(2, Noise(-80))});
    cases.push_back({"one block and a bit", TSignal().Add(0.45, Tone(2000, -15))});
    // Each channel counts once, whichever it is: a meter that read one channel for both would
    // be 3 dB off on one of the first two and wrong on the third.
    const auto silent = [](double) { return 0.0; };
    cases.push_back({"left only", TSignal().Add(3, Tone(1000, -12), silent)});
    cases.push_back({"right only", TSignal().Add(3, silent, Tone(1000, -12))});
    cases.push_back({"a tone left, noise right",
                     TSignal().Add(3, Body(330, -20), Noise(-9)).Add(1, Noise(-40), Tone(60, -3))});
    for (const auto& [name, signal] : cases) {
        SCOPED_TRACE(name);
        const double expected = ReferenceLoudness(signal.pcm).integratedLufs;
        EXPECT_NEAR(MeasureLoudness(signal.pcm), expected, 0.02);
        TLoudnessMeter pieces;
        const std::span<const int16_t> all(signal.pcm);
        for (size_t at = 0, n = 1; at < all.size(); n = n * 7 % 9001 + 2) {
            const size_t whole = std::min(n, all.size() - at) & ~size_t{1}; // whole frames
            pieces.Add(all.subspan(at, whole));
            at += whole;
        }
        EXPECT_NEAR(pieces.Integrated(), expected, 0.02);
    }

    // Less than one 400 ms block, or digital silence, has no loudness.
    EXPECT_EQ(MeasureLoudness(TSignal().Add(0.39, Tone(1000, -6)).pcm),
              -std::numeric_limits<double>::infinity());
    EXPECT_EQ(MeasureLoudness(std::vector<int16_t>(44100 * 2, 0)),
              -std::numeric_limits<double>::infinity());

    // Momentary loudness is that of the last 400 ms only.
    TLoudnessMeter meter;
    const auto quietThenLoud = TSignal().Add(2, Tone(1000, -40)).Add(0.4, Tone(1000, -10)).pcm;
    meter.Add(quietThenLoud);
    const auto last = std::span<const int16_t>(quietThenLoud).last(17640 * 2);
    EXPECT_NEAR(meter.Momentary(), ReferenceLoudness(last).integratedLufs, 0.02);
}

// Segments of very different loudness and spectra all end at the target, and none goes above the
// true-peak ceiling, whether it was turned down, turned up, or turned up into the limiter.
TEST(Leveller, SegmentsReachTheTargetWithinOneLuAndKeepTheirPeaksDown) {
    struct Case {
        const char* name;
        TSignal signal;
        bool limited;
    };
    std::vector<Case> cases;
    cases.push_back(
        {"full-scale square",
         TSignal().Add(8, [](double t) { return std::fmod(t * 500, 1.0) < 0.5 ? 1.0 : -1.0; }),
         false});
    cases.push_back({"1 kHz at -40 dBFS", TSignal().Add(8, Tone(1000, -40)), false});
    cases.push_back({"bass at -6 dBFS", TSignal().Add(8, Tone(60, -6)), false});
    cases.push_back({"chord at -30 dBFS", TSignal().Add(8, Body(220, -30)), false});
    // Quiet music with full-scale clicks: lifting it to the target needs the limiter.
    cases.push_back({"quiet with full-scale clicks",
                     TSignal().Add(8,
                                   [](double t) {
                                       const double click = std::fmod(t, 0.5) < 0.0001 ? 0.99 : 0;
                                       return Body(330, -36)(t) + click;
                                   }),
                     true});
    for (const double target : {-18.0, -23.0}) {
        double lowest = 1e9, highest = -1e9;
        for (auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " to " + std::to_string(target));
            auto pcm = c.signal.pcm;
            const TLevelResult r = NormalizeLoudness(pcm, target);
            EXPECT_EQ(r.limited, c.limited);
            const TReferenceLoudness after = ReferenceLoudness(pcm);
            EXPECT_NEAR(after.integratedLufs, target, 0.5);
            EXPECT_LE(after.truePeakDbtp, LimiterCeilingDbtp + 0.1);
            lowest = std::min(lowest, after.integratedLufs);
            highest = std::max(highest, after.integratedLufs);
        }
        EXPECT_LE(highest - lowest, 1.0);
    }
}

// A burst whose samples all lie 3 dB below its peaks (a quarter of the sample rate, at 45
// degrees): lifted by the gain, its samples stay under the ceiling but the points between them do
// not, so it must be found and limited.
TEST(Leveller, PeaksBetweenSamplesAreFound) {
    const auto body = TSignal().Add(8, Body(220, -30)).pcm;
    const double gainDb = -18 - MeasureLoudness(body);
    const double burstPeak = FromDb(LimiterCeilingDbtp - gainDb + 1);
    auto pcm = TSignal()
                   .Add(4, Body(220, -30))
                   .Add(0.01,
                        [&](double t) {
                            return burstPeak * std::sin(2 * std::numbers::pi * 11025 * t +
                                                        std::numbers::pi / 4);
                        })
                   .Add(4, Body(220, -30))
                   .pcm;
    EXPECT_TRUE(NormalizeLoudness(pcm, -18).limited);
    EXPECT_LE(ReferenceLoudness(pcm).truePeakDbtp, LimiterCeilingDbtp + 0.1);
}

// A burst whose points between samples lie more than 3 dB above its samples, but less than the
// interpolator's bound: raised to just under the ceiling by its samples, it is still found and
// limited, and nothing of it goes above the ceiling. The burst is a period of 8 samples (5.5, 11
// and 16.5 kHz), in the right channel only.
TEST(Leveller, PeaksFarAboveTheSamplesAreFound) {
    const auto period8 = [](double n) {
        return 0.2493 * std::cos(2 * std::numbers::pi * n / 8 + 6.1555) +
               0.1613 * std::cos(2 * std::numbers::pi * 2 * n / 8 + 2.3832) +
               0.4554 * std::cos(2 * std::numbers::pi * 3 * n / 8 + 5.0305);
    };
    double samplePeak = 0;
    for (int n = 0; n < 8; ++n)
        samplePeak = std::max(samplePeak, std::fabs(period8(n)));
    const auto burst = [&](double level) {
        return [=](double t) { return level * period8(t * SampleRate) / samplePeak; };
    };
    const auto alone = TSignal().Add(0.01, burst(FromDb(-10))).pcm;
    ASSERT_GT(ReferenceLoudness(alone).truePeakDbtp, -10 + 4.0);

    const double gainDb = -18 - MeasureLoudness(TSignal().Add(8, Body(220, -30)).pcm);
    auto pcm = TSignal()
                   .Add(4, Body(220, -30))
                   .Add(0.01, Body(220, -30), burst(FromDb(LimiterCeilingDbtp - gainDb - 3.5)))
                   .Add(4, Body(220, -30))
                   .pcm;
    EXPECT_TRUE(NormalizeLoudness(pcm, -18).limited);
    EXPECT_LE(ReferenceLoudness(pcm).truePeakDbtp, LimiterCeilingDbtp + 0.1);
}

// What levelling reached is told: the target where it could, and where the limiter stopped it
// (white noise pushed to -5 LUFS), the loudness the segment came to, below the target.
TEST(Leveller, TellsTheLoudnessItReached) {
    struct Case {
        const char* name;
        std::vector<int16_t> pcm;
        double target;
        bool reached;
    };
    for (Case c : {Case{"chord to -18", TSignal().Add(6, Body(220, -30)).pcm, -18, true},
                   Case{"chord pushed to -5", TSignal().Add(6, Body(220, -20)).pcm, -5, false}}) {
        SCOPED_TRACE(c.name);
        const TLevelResult r = NormalizeLoudness(c.pcm, c.target);
        const double after = ReferenceLoudness(c.pcm).integratedLufs;
        EXPECT_NEAR(r.achievedLufs, after, 0.1);
        if (c.reached) {
            EXPECT_NEAR(r.achievedLufs, c.target, 0.1);
        } else {
            EXPECT_LT(r.achievedLufs, c.target - 0.5);
        }
    }
}

// The true-peak meter gives the same in pieces of any size, and what libebur128 finds on a tone
// between samples; on noise up to the top of the band (the limiter's interpolator and
// libebur128's filter differ most there) never less, and at most half a decibel more, above full
// scale too. Silence has none.
TEST(TruePeak, AgreesWithTheReferenceInAnyPieces) {
    struct Case {
        const char* name;
        std::vector<int16_t> pcm;
        double scale;    // the float stream is the samples times this
        double moreByDb; // how far above the reference the meter may read
    };
    const auto quarter = [](double t) {
        return FromDb(-6) * std::sin(2 * std::numbers::pi * 11025 * t + std::numbers::pi / 4);
    };
    for (const Case& c :
         {Case{"tone between samples", TSignal().Add(2, quarter).pcm, 1.0, 0.1},
          Case{"noise", TSignal().Add(2, Noise(-12)).pcm, 1.0, 0.5},
          Case{"noise above full scale", TSignal().Add(2, Noise(-12)).pcm, 4.0, 0.5}}) {
        SCOPED_TRACE(c.name);
        std::vector<float> stream(c.pcm.size());
        for (size_t i = 0; i < c.pcm.size(); ++i)
            stream[i] = static_cast<float>(c.pcm[i] / 32768.0 * c.scale);
        const double reference =
            ReferenceLoudness(std::span<const float>(stream), 44100).truePeakDbtp;
        TTruePeakMeter whole;
        whole.Add(stream);
        const double peak = whole.Finish();
        EXPECT_GE(peak, reference - 0.1);
        EXPECT_LE(peak, reference + c.moreByDb);
        for (const size_t piece : {size_t{2}, size_t{2 * 8193}, size_t{2 * 20000 + 2}}) {
            TTruePeakMeter meter;
            for (size_t at = 0; at < stream.size(); at += piece)
                meter.Add(std::span<const float>(stream).subspan(
                    at, std::min(piece, stream.size() - at)));
            EXPECT_EQ(meter.Finish(), peak) << piece;
        }
    }
    TTruePeakMeter silence;
    silence.Add(std::vector<float>(1000, 0.0f));
    EXPECT_FALSE(std::isfinite(silence.Finish()));
}

TEST(Leveller, SilenceAndNearSilenceAreNotBlownUp) {
    std::vector<int16_t> silence(44100 * 2, 0);
    EXPECT_FALSE(std::isfinite(NormalizeLoudness(silence, -18).measuredLufs));
    EXPECT_EQ(silence, std::vector<int16_t>(44100 * 2, 0));

    auto hiss = TSignal().Add(4, Noise(-50)).pcm;
    const TLevelResult r = NormalizeLoudness(hiss, -18);
    EXPECT_DOUBLE_EQ(r.gainDb, MaxGainDb);
}

// A full-scale signal pushed 6 dB into the limiter: no sample clips, the true peak (measured by
// libebur128, not by the limiter's own detector) stays at the ceiling, and the gain moves
// smoothly: between two neighbouring samples it changes by far less than a hard clip would make it.
TEST(Leveller, LimiterLowersFullScalePeaksWithoutClipping) {
    TSignal s;
    s.Add(2, Tone(997, -0.01)).Add(1, Tone(11025, -0.01)).Add(2, Mix(Tone(100, -6), Noise(-6)));
    auto pcm = s.pcm;
    LimitInPlace(pcm, 6.0, LimiterCeilingDbtp);
    ASSERT_EQ(pcm.size(), s.pcm.size());
    EXPECT_LE(ReferenceLoudness(pcm).truePeakDbtp, LimiterCeilingDbtp + 0.2);
    double previous = 0, worstStep = 0;
    for (size_t i = 0; i < pcm.size(); i += Channels) {
        if (std::abs(s.pcm[i]) < 8000)
            continue;
        const double ratio = static_cast<double>(pcm[i]) / s.pcm[i];
        EXPECT_GT(ratio, 0) << "sample " << i / Channels << " changed sign";
        if (previous > 0 && i > 100 * Channels)
            worstStep = std::max(worstStep, std::fabs(ratio - previous));
        previous = ratio;
    }
    EXPECT_LT(worstStep, 0.02);
}

// Fades of the curve's shape, at the depths a listener needs at a join: the last 20 ms at least
// 25 dB and the first 2 ms at least 20 dB below the segment, and halfway down at half amplitude.
TEST(Fades, RaisedCosineEndsAreDeepAndTheMiddleIsUntouched) {
    struct Case {
        int in, out;
    };
    for (const Case c : {Case{50, 1000}, Case{20, 100}, Case{1000, 200}}) {
        SCOPED_TRACE(std::to_string(c.in) + "/" + std::to_string(c.out));
        const auto original = TSignal().Add(5, Tone(440, -6)).pcm;
        auto pcm = original;
        ApplyFades(pcm, c.in, c.out);
        const auto frames = static_cast<int64_t>(pcm.size() / Channels);
        const double level = LevelDb(original, 0, frames);
        EXPECT_LE(LevelDb(pcm, 0, FramesOfMs(2)), level - 20);
        EXPECT_LE(LevelDb(pcm, frames - FramesOfMs(20), frames), level - 25);
        // Halfway through each fade, the gain is 1/2.
        for (const int64_t mid : {FramesOfMs(c.in) / 2, frames - FramesOfMs(c.out) / 2}) {
            const int64_t from = mid - FramesOfMs(2), to = mid + FramesOfMs(2);
            EXPECT_NEAR(LevelDb(pcm, from, to) - LevelDb(original, from, to), -6.02, 0.3);
        }
        const int64_t middle = FramesOfMs(c.in);
        EXPECT_TRUE(std::equal(pcm.begin() + middle * 2, pcm.end() - FramesOfMs(c.out) * 2,
                               original.begin() + middle * 2));
    }
}

TEST(Fades, NoFadesLeaveTheSamplesAndLongFadesFitTheSegment) {
    const auto original = TSignal().Add(0.5, Tone(440, -6)).pcm;
    auto pcm = original;
    ApplySegmentEffects(pcm, TSegmentEffects{});
    EXPECT_EQ(pcm, original);
    ApplyFades(pcm, 10000, 10000); // both longer than the segment
    EXPECT_EQ(pcm.size(), original.size());
    EXPECT_LE(LevelDb(pcm, 0, FramesOfMs(20)), LevelDb(original, 0, FramesOfMs(20)) - 25);
    std::vector<int16_t> empty;
    ApplyFades(empty, 50, 50);
}

// The first audible moment after lead-ins of different kinds, fed in odd-sized pieces so that the
// 10 ms blocks straddle them.
TEST(SoundStart, FindsTheFirstAudibleMomentAfterALeadIn) {
    struct Case {
        const char* name;
        TSignal signal;
        std::optional<double> start; // seconds
    };
    const auto body = Body(220, -20);
    std::vector<Case> cases;
    cases.push_back(
        {"digital silence", TSignal().Add(3, [](double) { return 0.0; }).Add(2, body), 3.0});
    cases.push_back({"noise at -60 dB", TSignal().Add(2.5, Noise(-60)).Add(2, body), 2.5});
    cases.push_back(
        {"a click in the lead-in",
         TSignal().Add(1, [](double t) { return t > 0.5 && t < 0.5003 ? 0.9 : 0.0; }).Add(2, body),
         1.0});
    cases.push_back({"sound from the first frame", TSignal().Add(2, body), 0.0});
    cases.push_back(
        {"a quiet start at -45 dBFS", TSignal().Add(1, Noise(-70)).Add(2, Tone(440, -42)), 1.0});
    cases.push_back({"never audible", TSignal().Add(3, Noise(-60)), std::nullopt});
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSoundStart finder;
        for (size_t pos = 0; pos < c.signal.pcm.size() && !finder.Found(); pos += 2 * 997)
            finder.Add(std::span(c.signal.pcm)
                           .subspan(pos, std::min<size_t>(2 * 997, c.signal.pcm.size() - pos)));
        finder.Finish();
        ASSERT_EQ(finder.Start().has_value(), c.start.has_value());
        if (c.start) {
            EXPECT_NEAR(static_cast<double>(*finder.Start()) / SampleRate, *c.start, 0.0101);
        }
    }
}

namespace {
int64_t AutoPick(const TSignal& s, double segmentSeconds, size_t piece = 2 * 4321) {
    TAutoStart finder(static_cast<int64_t>(segmentSeconds * SampleRate));
    for (size_t pos = 0; pos < s.pcm.size(); pos += piece)
        finder.Add(std::span(s.pcm).subspan(pos, std::min(piece, s.pcm.size() - pos)));
    return finder.Finish();
}
} // namespace

// The pick skips a quiet intro and a fade-out, and prefers the part that sounds like most of the
// track to a bridge that is louder but unlike the rest.
TEST(AutoStart, PicksALoudTypicalPartAndSkipsIntroBridgeAndFade) {
    const auto verse = Body(220, -14);
    const auto bridge = Body(1400, -15); // about 1.5 LU louder than the verse
    TSignal s;
    s.Add(6, Body(220, -40))                                       // 0-6 s quiet intro
        .Add(16, verse)                                            // 6-22 s
        .Add(8, bridge)                                            // 22-30 s louder, unlike
        .Add(16, verse)                                            // 30-46 s
        .Add(6, [&](double t) { return verse(t) * (1 - t / 6); }); // 46-52 s fade-out
    const int64_t start = AutoPick(s, 10);
    const double a = static_cast<double>(start) / SampleRate, b = a + 10;
    SCOPED_TRACE("picked " + std::to_string(a) + " s");
    const bool inFirstVerse = a >= 6 && b <= 22;
    const bool inSecondVerse = a >= 30 && b <= 46;
    EXPECT_TRUE(inFirstVerse || inSecondVerse);
    // The same pick however the track arrives.
    EXPECT_EQ(AutoPick(s, 10, 2 * 44100), start);
    EXPECT_EQ(AutoPick(s, 10, 2), start);
}

TEST(AutoStart, ShortTracksAndSilenceStartAtZero) {
    EXPECT_EQ(AutoPick(TSignal().Add(3, Noise(-60)).Add(5, Tone(440, -10)), 10), 0); // shorter
    EXPECT_EQ(AutoPick(TSignal().Add(10, Tone(440, -10)), 10), 0);                   // as long
    EXPECT_EQ(AutoPick(TSignal().Add(30, [](double) { return 0.0; }), 10), 0);       // silent
    TAutoStart empty(44100);
    EXPECT_EQ(empty.Finish(), 0);
}

TEST(SegmentEffects, StartModeNames) {
    for (const auto mode :
         {TStartMode::Offset, TStartMode::Sound, TStartMode::Auto, TStartMode::Chorus})
        EXPECT_EQ(ParseStartMode(StartModeName(mode)), mode);
    EXPECT_EQ(ParseStartMode("Auto"), std::nullopt);
    EXPECT_EQ(ParseStartMode(""), std::nullopt);
}
