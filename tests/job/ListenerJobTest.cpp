// The job with the listener's options: loudness, fades and the start of the segments, on test
// drives whose tracks hold synthetic signals with known answers. The WAV is checked as the encoder
// receives it; loudness and peaks also in the MP3, decoded by libmpg123.
#include "audio/SegmentEffects.h"
#include "cdaudio/BASSCD.h"
#include "cdaudio/CdTestSetup.h"
#include "encoder/LameCoder.h"
#include "job/IntroJob.h"

#include "tests/support/QuietView.h"
#include "tests/support/SongTrack.h"
#include "tests/support/ReferenceLoudness.h"
#include "tests/support/Mp3Decode.h"
#include "tests/support/TempDir.h"

#include "tools/TestSong.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <numbers>

namespace fs = std::filesystem;
using audio::TStartMode;

namespace {

using TWave = std::function<double(double)>; // seconds -> sample of both channels, full scale 1

// A track made of pieces, each a number of seconds of a wave.
CdTestTrack Track(std::initializer_list<std::pair<double, TWave>> pieces) {
    CdTestTrack t;
    for (const auto& [seconds, wave] : pieces) {
        const auto frames = static_cast<int64_t>(seconds * 44100);
        for (int64_t i = 0; i < frames; ++i) {
            const double v =
                std::clamp(wave(static_cast<double>(i) / 44100), -1.0, 32767.0 / 32768);
            const auto s = static_cast<int16_t>(std::lrint(v * 32768));
            for (int ch = 0; ch < 2; ++ch) {
                t.pcm.push_back(static_cast<uint8_t>(s & 0xFF));
                t.pcm.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
            }
        }
    }
    return t;
}

TWave Tone(double hz, double dbfs) {
    const double a = std::pow(10.0, dbfs / 20);
    return [=](double t) { return a * std::sin(2 * std::numbers::pi * hz * t); };
}
TWave Chord(double hz, double dbfs) {
    const double a = std::pow(10.0, dbfs / 20);
    return [=](double t) {
        const double beat = 0.6 + 0.4 * std::exp(-8 * std::fmod(t, 0.5));
        return a * beat *
               (std::sin(2 * std::numbers::pi * hz * t) +
                0.5 * std::sin(2 * std::numbers::pi * 1.5 * hz * t));
    };
}
TWave Silence() {
    return [](double) { return 0.0; };
}

std::vector<int16_t> Samples(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> s(bytes.size() / 2);
    std::memcpy(s.data(), bytes.data(), s.size() * 2);
    return s;
}

// RMS level in dB of frames [from, to) of interleaved stereo samples.
double LevelDb(const std::vector<int16_t>& s, int64_t from, int64_t to) {
    double sum = 0;
    for (int64_t i = from * 2; i < to * 2; ++i)
        sum += std::pow(s[static_cast<size_t>(i)] / 32768.0, 2);
    return 10 * std::log10(sum / static_cast<double>((to - from) * 2) + 1e-20);
}

class ListenerJobTest : public ::testing::Test {
  protected:
    void SetUp() override {
        drive_ = std::make_shared<CdTestDrive>();
        CdUseRealDrives(false);
        CdInstallTestDrives({drive_});
        ASSERT_NE(BASS_Init(-1, 44100, 32, nullptr, nullptr), 0);
        request_.workFolder = tmp_.Path().string();
        // The WAV as the encoder had it when it was done: the MP3 is encoded while the WAV is
        // written.
        lame_.SetOnBeginFile([this](TLameCoder*, uint16_t, std::string name) { wavPath_ = name; });
        lame_.SetOnEndFile([this](TLameCoder*, uint16_t, std::string) {
            std::ifstream in(wavPath_, std::ios::binary);
            std::vector<uint8_t> all{std::istreambuf_iterator<char>(in), {}};
            wav_ = Samples(all.size() < 44 ? std::vector<uint8_t>{}
                                           : std::vector<uint8_t>(all.begin() + 44, all.end()));
        });
    }
    void TearDown() override {
        BASS_Free();
        CdInstallTestDrives({});
    }
    TIntroFiles Run() { return RunIntroJobCore(request_, view_, lame_); }

    TTempDir tmp_{"listener-job"};
    std::shared_ptr<CdTestDrive> drive_;
    TIntroRequest request_;
    TQuietView view_;
    TLameCoder lame_;
    std::vector<int16_t> wav_;
    std::string wavPath_;
};

} // namespace

// Tracks 34 dB apart in level, one of them with full-scale clicks that only the limiter can keep
// under the ceiling: after the job, the segments of the decoded MP3 lie within 1 LU of each other
// and of the target, its true peak at or below -1 dBTP; every join is faded deep enough not to
// click, and the segments keep their length.
TEST_F(ListenerJobTest, NormalizedFadedSegmentsAreEvenSoftAndUnclipped) {
    const TWave clicky = [](double t) {
        return Chord(330, -30)(t) + (std::fmod(t, 0.5) < 0.0001 ? 0.99 : 0.0);
    };
    drive_->tracks = {Track({{6, Tone(1000, -40)}}), Track({{6, Tone(60, -6)}}),
                      Track({{6, clicky}}), Track({{6, Chord(220, -14)}})};
    request_.lengthSeconds = 5;
    request_.effects.normalize = true;
    request_.effects.fadeInMs = 50;
    request_.effects.fadeOutMs = 1000;
    const TIntroFiles files = Run();

    constexpr int64_t Segment = 5 * 44100;
    ASSERT_EQ(wav_.size(), static_cast<size_t>(4 * Segment * 2));
    ASSERT_EQ(files.segments.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("segment " + std::to_string(i + 1));
        EXPECT_EQ(files.segments[i].trackNumber, i + 1);
        EXPECT_EQ(files.segments[i].trackStartFrame, 0);
        EXPECT_EQ(files.segments[i].frames, Segment);
        const int64_t a = i * Segment, b = a + Segment;
        const double level = LevelDb(wav_, a + 44100, b - 44100); // between the fades
        EXPECT_LE(LevelDb(wav_, a, a + 88), level - 20) << "first 2 ms";
        EXPECT_LE(LevelDb(wav_, b - 882, b), level - 25) << "last 20 ms";
    }

    const TDecodedMp3 mp3 = DecodeMp3(files.mp3Path);
    ASSERT_TRUE(mp3.ok);
    ASSERT_GE(mp3.Frames(), static_cast<size_t>(4 * Segment));
    double lowest = 1e9, highest = -1e9;
    for (int i = 0; i < 4; ++i) {
        const auto first = mp3.samples.begin() + i * Segment * 2;
        const double lufs =
            ReferenceLoudness(std::span<const int16_t>(&*first, Segment * 2)).integratedLufs;
        EXPECT_NEAR(lufs, audio::DefaultLoudnessTarget, 1.0) << "segment " << i + 1;
        lowest = std::min(lowest, lufs);
        highest = std::max(highest, lufs);
    }
    EXPECT_LE(highest - lowest, 1.0);
    EXPECT_LE(ReferenceLoudness(mp3.samples).truePeakDbtp, -1.0);
}

// The start modes on a disc of a track with a lead-in, a track with a quiet intro before its body,
// and a track shorter than the segment. Each segment is one contiguous piece of its own track, in
// track order, and the job says where it was taken from.
TEST_F(ListenerJobTest, SegmentsStartWhereTheModeSaysAndStayPiecesOfTheirTracks) {
    auto noise = [](double) {
        static uint32_t state = 1;
        state = state * 1664525u + 1013904223u;
        return 0.001 * (static_cast<double>(state >> 8) / (1 << 23) - 1); // -60 dB
    };
    drive_->tracks = {Track({{2.5, noise}, {8, Chord(220, -12)}}),
                      Track({{6, Chord(220, -40)}, {12, Chord(440, -12)}, {4, Silence()}}),
                      Track({{1, Silence()}, {2, Tone(660, -12)}})};
    request_.lengthSeconds = 5;
    struct Case {
        TStartMode mode;
        int64_t offsetSeconds;
        std::function<void(const std::vector<TCapturedSegment>&)> check;
    };
    const Case cases[] = {
        {TStartMode::Offset, 1,
         [](const std::vector<TCapturedSegment>& s) {
             EXPECT_EQ(s[0].trackStartFrame, 44100);
             EXPECT_EQ(s[2].frames, 2 * 44100); // from the offset to the track's end
         }},
        {TStartMode::Sound, 1,
         [](const std::vector<TCapturedSegment>& s) {
             EXPECT_NEAR(s[0].trackStartFrame, 2.5 * 44100, 441); // after the -60 dB lead-in
             EXPECT_NEAR(s[1].trackStartFrame, 1 * 44100, 441);   // the quiet intro is audible
             EXPECT_NEAR(s[2].trackStartFrame, 1 * 44100, 441);   // at the offset already
         }},
        {TStartMode::Auto, 1,
         [](const std::vector<TCapturedSegment>& s) {
             EXPECT_GE(s[1].trackStartFrame, 6 * 44100); // in the body, not the intro
             EXPECT_LE(s[1].trackStartFrame + s[1].frames, 18 * 44100);
             EXPECT_EQ(s[2].trackStartFrame, 0); // shorter than the segment: taken whole
             EXPECT_EQ(s[2].frames, 3 * 44100);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(audio::StartModeName(c.mode));
        request_.startMode = c.mode;
        request_.offsetSeconds = c.offsetSeconds;
        const TIntroFiles files = Run();
        ASSERT_EQ(files.segments.size(), 3u);
        c.check(files.segments);
        size_t at = 0;
        for (size_t i = 0; i < files.segments.size(); ++i) {
            const TCapturedSegment& s = files.segments[i];
            EXPECT_EQ(s.trackNumber, static_cast<int>(i + 1));
            const auto& pcm = drive_->tracks[i].pcm;
            const auto from = static_cast<size_t>(s.trackStartFrame) * 4;
            const auto bytes = static_cast<size_t>(s.frames) * 4;
            ASSERT_LE(from + bytes, pcm.size());
            ASSERT_LE(at + bytes / 2, wav_.size());
            EXPECT_EQ(std::memcmp(pcm.data() + from, wav_.data() + at, bytes), 0)
                << "track " << i + 1;
            at += bytes / 2;
        }
        EXPECT_EQ(at, wav_.size());
    }
}

// With the overlap off, the intro is the segments one after the other, each as the effects alone
// make it, whatever else is set.
TEST_F(ListenerJobTest, WithoutOverlapTheIntroIsEachSegmentAsTheEffectsMakeIt) {
    drive_->tracks = {Track({{4, Chord(220, -20)}}), Track({{4, Tone(60, -3)}}),
                      Track({{2, Chord(330, -9)}})};
    request_.offsetSeconds = 1;
    request_.lengthSeconds = 2;
    struct Case {
        const char* name;
        audio::TSegmentEffects effects;
    };
    const Case cases[] = {{"plain", {}},
                          {"fades", {false, -18, 50, 1000}},
                          {"loudness and fades", {true, -16, 20, 300}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        request_.effects = c.effects;
        request_.crossfadeMs = 0;
        Run();
        std::vector<int16_t> expected;
        for (const CdTestTrack& track : drive_->tracks) {
            std::vector<int16_t> pcm = Samples(track.pcm);
            const auto from = pcm.begin() + 44100 * 2;
            std::vector<int16_t> segment(from,
                                         from + std::min<ptrdiff_t>(pcm.end() - from, 88200 * 2));
            audio::ApplySegmentEffects(segment, c.effects);
            expected.insert(expected.end(), segment.begin(), segment.end());
        }
        EXPECT_TRUE(wav_ == expected);
    }
}

// Loud segments, alike where they meet (the same chord in phase) or not (another chord), joined
// with a second's overlap: the intro is 3 s shorter, its true peak in the MP3 stays at or below -1
// dBTP across the overlaps, no join dips, and the fades shape only its first start and its last
// end.
TEST_F(ListenerJobTest, OverlappingNormalizedJoinsKeepThePeaksDownAndFadeOnlyTheEnds) {
    drive_->tracks = {Track({{5, Chord(220, -3)}}), Track({{5, Chord(220, -3)}}),
                      Track({{5, Chord(220, -20)}}), Track({{5, Chord(247, -6)}})};
    request_.lengthSeconds = 5;
    request_.effects.normalize = true;
    request_.effects.loudnessTarget = -9;
    request_.effects.fadeInMs = 50;
    request_.effects.fadeOutMs = 1000;
    request_.crossfadeMs = 1000;
    const TIntroFiles files = Run();
    constexpr int64_t Second = 44100;
    ASSERT_EQ(wav_.size(), static_cast<size_t>(17 * Second * 2));
    ASSERT_EQ(files.segments.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(files.segments[i].overlapFrames, i == 0 ? 0 : Second);
    const double level = LevelDb(wav_, Second, 3 * Second);
    EXPECT_LE(LevelDb(wav_, 0, 88), level - 20) << "first 2 ms";
    EXPECT_LE(LevelDb(wav_, 17 * Second - 882, 17 * Second), level - 25) << "last 20 ms";
    for (const int64_t middle :
         {4 * Second + Second / 2, 8 * Second + Second / 2, 12 * Second + Second / 2})
        EXPECT_GE(LevelDb(wav_, middle - 2205, middle + 2205), level - 1.5) << middle;

    const TDecodedMp3 mp3 = DecodeMp3(files.mp3Path);
    ASSERT_TRUE(mp3.ok);
    EXPECT_LE(ReferenceLoudness(mp3.samples).truePeakDbtp, -1.0);
}

// How far seconds lie from the nearest multiple of step.
double OffGrid(double seconds, double step) {
    return std::abs(std::remainder(seconds, step));
}

// The chorus pick on a disc of a song of known form and of a track without repetition: the song's
// segment starts at one of its choruses, on its downbeat, and ends at the end of a bar (its length
// moved by less than a bar); the other track, with no bars, is cut as asked, where auto would
// start it.
TEST_F(ListenerJobTest, ChorusStartsAChorusAndFallsBackToAuto) {
    const TestSong::TSong song = TestSong::MakeSong("ABABCB", 140, 4);
    drive_->tracks = {SongTrack(song),
                      Track({{6, Chord(220, -40)}, {12, Chord(440, -12)}, {4, Silence()}})};
    request_.lengthSeconds = 10;
    request_.startMode = TStartMode::Auto;
    const TIntroFiles autoFiles = Run();
    request_.startMode = TStartMode::Chorus;
    const TIntroFiles files = Run();
    ASSERT_EQ(files.segments.size(), 2u);
    const double start = static_cast<double>(files.segments[0].trackStartFrame) / 44100;
    double error = 1e9;
    for (const double b : song.chorusStarts)
        error = std::min(error, std::abs(start - b));
    EXPECT_LE(error, 0.025) << "picked " << start << " s";
    const double bar = 4 * 60.0 / 140;
    const double seconds = static_cast<double>(files.segments[0].frames) / 44100;
    EXPECT_LE(OffGrid(start + seconds, bar), 0.025) << "ends at " << start + seconds << " s";
    EXPECT_LT(std::abs(seconds - 10), bar);
    EXPECT_EQ(files.segments[1].frames, 10 * 44100);
    EXPECT_EQ(files.segments[1].trackStartFrame, autoFiles.segments[1].trackStartFrame);
}

// Overlapping joins of segments cut on the bar: the incoming segment's first downbeat lands on a
// beat of the outgoing one. At one tempo the overlap is the whole number of beats nearest the
// asked second; where the tempo changes, what follows the downbeat is at most two beats. With a
// total, the intro lasts it to the frame however long the joins came out.
TEST_F(ListenerJobTest, JoinsOnTheBeatAndTotalsStayExact) {
    struct Case {
        const char* name;
        double bpm1, bpm2;
        int totalSeconds;
    };
    const Case cases[] = {{"one tempo", 120, 120, 0},
                          {"a tempo change", 120, 95, 0},
                          {"one tempo, a total", 120, 120, 40},
                          {"a tempo change, a total", 150, 100, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drive_->tracks = {SongTrack(TestSong::MakeSong("ABABCB", c.bpm1, 5)),
                          SongTrack(TestSong::MakeSong("ABABCB", c.bpm2, 6)),
                          SongTrack(TestSong::MakeSong("ABAB", c.bpm1, 7))};
        request_.startMode = TStartMode::Auto;
        request_.lengthSeconds = 12;
        request_.totalSeconds = c.totalSeconds;
        request_.crossfadeMs = 1000;
        const TIntroFiles files = Run();
        ASSERT_EQ(files.segments.size(), 3u);
        if (c.totalSeconds > 0) {
            EXPECT_EQ(wav_.size(), static_cast<size_t>(c.totalSeconds) * 44100 * 2);
        }
        const double bpms[] = {c.bpm1, c.bpm2, c.bpm1};
        for (size_t i = 0; i < 3; ++i) {
            const TCapturedSegment& s = files.segments[i];
            const double beat = 60 / bpms[i];
            const double start = static_cast<double>(s.trackStartFrame) / 44100;
            const double end = start + static_cast<double>(s.frames) / 44100;
            // Every start on a downbeat; every end but that of a total's last segment on a bar.
            EXPECT_LE(OffGrid(start, 4 * beat), 0.025) << "track " << i + 1 << " starts " << start;
            if (c.totalSeconds == 0 || i < 2) {
                EXPECT_LE(OffGrid(end, 4 * beat), 0.025) << "track " << i + 1 << " ends " << end;
            }
            if (i == 0)
                continue;
            // The incoming downbeat (the segment's start) sounds at this time of the outgoing
            // track, which must be one of its beats.
            const TCapturedSegment& out = files.segments[i - 1];
            const double outBeat = 60 / bpms[i - 1];
            const double overlap = static_cast<double>(s.overlapFrames) / 44100;
            const double outEnd = static_cast<double>(out.trackStartFrame + out.frames) / 44100;
            EXPECT_LE(OffGrid(outEnd - overlap, outBeat), 0.025) << "join " << i;
            if (bpms[i] == bpms[i - 1]) {
                EXPECT_NEAR(overlap, 2 * outBeat, 0.025) << "join " << i;
            } else {
                EXPECT_LE(overlap, 2 * outBeat + 0.025) << "join " << i;
            }
        }
    }
}
