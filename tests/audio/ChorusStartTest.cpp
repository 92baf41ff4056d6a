#include "audio/ChorusStart.h"
#include "tools/TestSong.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

using namespace audio;

namespace {

// The chorus pick of a track fed in pieces of `piece` frames, in seconds.
std::optional<double> ChorusPick(const std::vector<int16_t>& pcm, double segmentSeconds,
                                 size_t piece = 25000) {
    TChorusStart pick(static_cast<int64_t>(segmentSeconds * SampleRate));
    for (size_t at = 0; at < pcm.size(); at += piece * Channels)
        pick.Add(std::span(pcm).subspan(at, std::min(piece * Channels, pcm.size() - at)));
    const auto start = pick.Finish();
    if (!start)
        return std::nullopt;
    return static_cast<double>(*start) / SampleRate;
}

struct TSongCase {
    const char* form;
    double bpm;
    uint64_t seed;
    int bars;
    double segmentSeconds;
};

// The songs of the table: the common form at tempos across 80-160 bpm, other arrangements and
// section lengths, and segments shorter and longer than a chorus.
const TSongCase SongCases[] = {
    {"ABABCB", 80, 1, 8, 20},  {"ABABCB", 100, 2, 8, 20},   {"ABABCB", 120, 3, 8, 20},
    {"ABABCB", 140, 4, 8, 20}, {"ABABCB", 160, 5, 8, 20},   {"ABABCB", 128, 6, 8, 10},
    {"ABABCB", 96, 7, 8, 30},  {"AABABCBB", 110, 8, 4, 15}, {"DABABCBD", 150, 9, 8, 20},
    {"ABCBAB", 90, 10, 8, 20}, {"ABABCBB", 133, 11, 4, 12}, {"CABABCBB", 145, 12, 8, 20},
};

class ChorusSongs : public testing::TestWithParam<TSongCase> {};

// The pick starts within 0.5 s of one of the chorus sections, and is the same however the track
// arrives.
TEST_P(ChorusSongs, PickStartsAChorus) {
    const TSongCase& c = GetParam();
    const TestSong::TSong song = TestSong::MakeSong(c.form, c.bpm, c.seed, c.bars);
    const auto pick = ChorusPick(song.pcm, c.segmentSeconds);
    std::string starts;
    double error = 1e9;
    for (double b : song.chorusStarts) {
        starts += (starts.empty() ? "" : " ") + std::to_string(b).substr(0, 6);
        if (pick)
            error = std::min(error, std::abs(*pick - b));
    }
    // One line per row, for the record of the table's results.
    std::printf("chorus %-9s %3.0f bpm %2d bars seg %2.0f s | B at %s | pick %s | error %.3f s\n",
                c.form, c.bpm, c.bars, c.segmentSeconds, starts.c_str(),
                pick ? std::to_string(*pick).substr(0, 6).c_str() : "none", pick ? error : -1.0);
    ASSERT_TRUE(pick.has_value());
    EXPECT_LE(error, 0.5);
    EXPECT_EQ(ChorusPick(song.pcm, c.segmentSeconds, 4099), pick);
}

INSTANTIATE_TEST_SUITE_P(Table, ChorusSongs, testing::ValuesIn(SongCases));

// Stereo PCM of a function of the time in seconds (full scale 1.0).
std::vector<int16_t> Track(double seconds, double (*f)(double)) {
    std::vector<int16_t> pcm;
    const auto n = static_cast<int64_t>(seconds * SampleRate);
    for (int64_t i = 0; i < n; ++i) {
        const auto v =
            static_cast<int16_t>(std::lrint(f(static_cast<double>(i) / SampleRate) * 20000));
        pcm.push_back(v);
        pcm.push_back(v);
    }
    return pcm;
}

// Tracks that repeat nothing give no pick (the job then falls back to auto); so do tracks too
// short for the segment and a track of silence.
TEST(ChorusStart, NoRepetitionGivesNoPick) {
    struct TCase {
        const char* name;
        double seconds;
        double (*f)(double);
    };
    const TCase cases[] = {
        {"white noise", 90,
         [](double t) {
             const auto i = static_cast<uint64_t>(t * SampleRate);
             return TestSong::detail::Uniform(i);
         }},
        {"drone", 90,
         [](double t) {
             const double pi = std::numbers::pi;
             return 0.4 * std::sin(2 * pi * 110 * t) + 0.3 * std::sin(2 * pi * 165 * t) +
                    0.2 * std::sin(2 * pi * 220 * t) * (1 + 0.3 * std::sin(2 * pi * 0.2 * t));
         }},
        {"sweep 100 Hz - 2 kHz", 90,
         [](double t) {
             // Linear: 100 + 21.1 t Hz, the phase its integral.
             return 0.8 * std::sin(2 * std::numbers::pi * (100 * t + 21.1 / 2 * t * t));
         }},
        {"silence", 60, [](double) { return 0.0; }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChorusPick(Track(c.seconds, c.f), 20), std::nullopt);
    }
    // A song shorter than the segment.
    EXPECT_EQ(ChorusPick(TestSong::MakeSong("ABAB", 160, 1, 2).pcm, 20), std::nullopt);
    TChorusStart empty(SampleRate);
    EXPECT_EQ(empty.Finish(), std::nullopt);
}

} // namespace
