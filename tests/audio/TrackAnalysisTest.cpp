#include "audio/TrackAnalysis.h"
#include "tests/support/DrumMachineSong.h"
#include "tools/TestSong.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <vector>

using namespace audio;

namespace {

constexpr double SegmentSeconds = 15;
constexpr double BoundMs = 25; // how far a cut or a join may land from the true bar or beat

double Seconds(int64_t frames) {
    return static_cast<double>(frames) / SampleRate;
}
int64_t Frames(double seconds) {
    return std::llround(seconds * SampleRate);
}

// Milliseconds from t to the nearest of times (infinite without times).
double ErrorMs(double t, const std::vector<double>& times) {
    double best = std::numeric_limits<double>::infinity();
    for (double x : times)
        best = std::min(best, std::abs(t - x) * 1000);
    return best;
}

struct TCase {
    const char* name;
    char source; // 's' TestSong, 'd' the drum machine, 'z' a drone, 'x' a song cut short of a bar
    TestSong::TSongRecipe recipe;
};

TestSong::TSongRecipe Recipe(double bpm, uint64_t seed, int bars = 8) {
    TestSong::TSongRecipe recipe;
    recipe.form = "ABABCB";
    recipe.bpm = bpm;
    recipe.seed = seed;
    recipe.bars = bars;
    return recipe;
}

// Every tempo with its music from the first frame and after a lead-in (a free intro, an upbeat,
// applause), bars that differ (fills, a break), and the stretches a cut keeps clear of.
std::vector<TCase> Cases() {
    std::vector<TCase> cases;
    auto add = [&](const char* name, char source, TestSong::TSongRecipe recipe, auto&& extras) {
        extras(recipe);
        cases.push_back({name, source, recipe});
    };
    auto none = [](TestSong::TSongRecipe&) {};
    add("70", 's', Recipe(70, 21, 4), none);
    add("70 intro, applause after", 's', Recipe(70, 22, 4), [](auto& s) {
        s.intro = 2.3;
        s.applauseAfter = 8;
    });
    add("95 intro, upbeat", 's', Recipe(95, 23), [](auto& s) {
        s.intro = 3.1;
        s.pickup = 2;
    });
    add("95 silence", 's', Recipe(95, 24), [](auto& s) { s.silence = {45, 47}; });
    add("120 fills, break", 's', Recipe(120, 25), [](auto& s) {
        s.fills = true;
        s.breakAt = 2;
    });
    add("120 applause before", 's', Recipe(120, 26), [](auto& s) { s.applauseBefore = 7; });
    add("150 intro, fills", 's', Recipe(150, 27), [](auto& s) {
        s.intro = 1.7;
        s.fills = true;
    });
    add("150", 's', Recipe(150, 28), none);
    add("180 intro, upbeat, fade", 's', Recipe(180, 29), [](auto& s) {
        s.intro = 0.9;
        s.pickup = 1;
        s.fadeOut = 12;
    });
    add("180", 's', Recipe(180, 30), none);
    add("drum machine 100", 'd', Recipe(100, 31), [](auto& s) {
        s.form = "AABABB";
        s.intro = 1.3;
    });
    add("drone", 'z', Recipe(120, 32), [](auto& s) { s.length = 60; });
    add("shorter than a bar", 'x', Recipe(70, 33), [](auto& s) { s.length = 2; });
    return cases;
}

struct TAnalysed {
    TCase c;
    TestSong::TSong song;
    TTrackAnalysis analysis;
    std::string skip; // why the case cannot be made here
    // The true bar lines: every downbeat and the end of the last bar.
    std::vector<double> BarLines() const {
        std::vector<double> lines = song.downbeats;
        if (!lines.empty())
            lines.push_back(lines.back() + 4 * 60 / c.recipe.bpm);
        return lines;
    }
};

// The case of that name, made and analysed once (fed in pieces of 25000 frames).
const TAnalysed& Analysed(const std::string& name) {
    static std::map<std::string, TAnalysed> done;
    if (auto found = done.find(name); found != done.end())
        return found->second;
    TAnalysed& a = done[name];
    for (const TCase& c : Cases())
        if (name == c.name)
            a.c = c;
    if (a.c.name == nullptr)
        throw std::invalid_argument("no case " + name);
    const TestSong::TSongRecipe& recipe = a.c.recipe;
    if (a.c.source == 'd') {
        auto song = DrumMachineSong(recipe.form, recipe.bpm, recipe.seed, recipe.intro, a.skip,
                                    recipe.bars);
        if (!song)
            return a;
        a.song = std::move(*song);
    } else if (a.c.source == 'z') {
        a.song = TestSong::MakeDrone(recipe.length, recipe.seed);
    } else {
        a.song = TestSong::MakeSong(recipe);
    }
    TTrackAnalyser analyser(Frames(SegmentSeconds));
    const std::vector<int16_t>& pcm = a.song.pcm;
    const size_t piece = 25000 * Channels;
    for (size_t at = 0; at < pcm.size(); at += piece)
        analyser.Add(std::span(pcm).subspan(at, std::min(piece, pcm.size() - at)));
    a.analysis = analyser.Finish();
    return a;
}

std::vector<std::string> BeatCaseNames() {
    std::vector<std::string> names;
    for (const TCase& c : Cases())
        if (c.source == 's' || c.source == 'd')
            names.push_back(c.name);
    return names;
}

void PrintHeader() {
    static bool printed = false;
    if (!printed)
        std::printf("bars | %-28s | %7s | %9s | %-14s | %8s | %7s | %7s\n", "case", "bpm",
                    "phase s", "cut", "start ms", "end ms", "join ms");
    printed = true;
}

class Songs : public testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        if (!Analysed(GetParam()).skip.empty())
            GTEST_SKIP() << Analysed(GetParam()).skip;
    }
};

// Whether t lies in a stretch a cut must keep clear of, by the song's truth: inside its silences,
// inside its applause (past the swells), or in its fade once the music is clearly falling.
bool InTrueAvoid(const TestSong::TSong& song, double t) {
    for (const auto& s : song.silences)
        if (t > s.start + 0.1 && t < s.end - 0.1)
            return true;
    for (const auto& s : song.applause)
        if (t > s.start + 0.5 && t < s.end - 0.5)
            return true;
    for (const auto& s : song.fades)
        if (t > s.start + 0.3 * (s.end - s.start))
            return true;
    return false;
}

// The cuts of the table: from the representative stretch, the chorus and the climax, 15 s each,
// and ones asked at a third of the track and at the last true chorus, each starting on a true
// downbeat and ending on a true bar line (within 25 ms), a bar at most from the length asked, and
// clear of the true stretches to avoid.
TEST_P(Songs, BarCutsLandOnTrueBars) {
    const TAnalysed& a = Analysed(GetParam());
    const TTrackAnalysis& t = a.analysis;
    ASSERT_FALSE(t.downbeats.empty());
    const double bar = 4 * 60 / a.c.recipe.bpm;
    struct TAsk {
        const char* what;
        std::optional<int64_t> start;
    };
    const TAsk asks[] = {{"representative", t.Candidate(TCandidateKind::Representative)},
                         {"chorus", t.Candidate(TCandidateKind::Chorus)},
                         {"climax", t.Candidate(TCandidateKind::Climax)},
                         {"a third in", a.song.Frames() / 3},
                         {"last chorus", a.song.chorusStarts.empty()
                                             ? std::nullopt
                                             : std::optional(Frames(a.song.chorusStarts.back()))}};
    ASSERT_TRUE(asks[0].start.has_value());
    PrintHeader();
    for (const TAsk& ask : asks) {
        if (!ask.start)
            continue;
        SCOPED_TRACE(ask.what);
        const TCut cut = BarCut(t, *ask.start, Frames(SegmentSeconds));
        const double start = Seconds(cut.start), end = Seconds(cut.start + cut.frames);
        const double startMs = ErrorMs(start, a.song.downbeats);
        const double endMs = ErrorMs(end, a.BarLines());
        std::printf("bars | %-28s | %7.0f | %9.3f | %-14s | %8.1f | %7.1f | %7s\n", a.c.name,
                    a.c.recipe.bpm, a.song.downbeats.front(), ask.what, startMs, endMs, "");
        EXPECT_LE(startMs, BoundMs) << "cut from " << start << " s";
        EXPECT_LE(endMs, BoundMs) << "cut to " << end << " s";
        EXPECT_GE(cut.start, 0);
        EXPECT_LE(cut.start + cut.frames, a.song.Frames());
        EXPECT_GE(end - start, std::min(SegmentSeconds - bar, bar) - 0.03);
        EXPECT_LE(end - start, SegmentSeconds + bar + 0.03);
        EXPECT_FALSE(InTrueAvoid(a.song, start)) << start << " s";
        EXPECT_FALSE(InTrueAvoid(a.song, end)) << end << " s";
    }
}

// The grid as a whole: the typical beat within 1% of the true one, one steady tempo, and nearly
// every bar found (within 25 ms of a true downbeat) where the music plays.
TEST_P(Songs, GridMatchesTheTrueOne) {
    const TAnalysed& a = Analysed(GetParam());
    const TTrackAnalysis& t = a.analysis;
    const double beat = 60 / a.c.recipe.bpm;
    EXPECT_NEAR(Seconds(static_cast<int64_t>(t.beatFrames)), beat, 0.01 * beat);
    EXPECT_TRUE(t.steady);
    int inMusic = 0, onBar = 0;
    std::string off; // the downbeats off a bar, in seconds
    for (int64_t d : t.downbeats) {
        const double s = Seconds(d);
        if (s < a.song.downbeats.front() || s > a.song.downbeats.back())
            continue;
        ++inMusic;
        const double ms = ErrorMs(s, a.song.downbeats);
        if (ms <= BoundMs)
            ++onBar;
        else if (off.size() < 200)
            off += " " + std::to_string(s).substr(0, 6) + " (" + std::to_string(std::lround(ms)) +
                   " ms)";
    }
    EXPECT_GE(inMusic, static_cast<int>(a.song.downbeats.size()) * 8 / 10);
    EXPECT_GE(onBar, inMusic * 9 / 10)
        << onBar << " of " << inMusic << " downbeats on a bar; off:" << off;
}

// The chorus candidate starts within a bar of a true chorus.
TEST_P(Songs, ChorusIsATrueChorus) {
    const TAnalysed& a = Analysed(GetParam());
    if (a.song.chorusStarts.size() < 2)
        GTEST_SKIP() << "no repeated chorus";
    const auto chorus = a.analysis.Candidate(TCandidateKind::Chorus);
    ASSERT_TRUE(chorus.has_value());
    EXPECT_LE(ErrorMs(Seconds(*chorus), a.song.chorusStarts), 4 * 60 / a.c.recipe.bpm * 1000);
}

// Every true silence, fade and applause is covered, at least half of it, by stretches to avoid of
// its kind, and the music has no others (the second of noise after the last bar may be one).
TEST_P(Songs, StretchesToAvoidAreFound) {
    const TAnalysed& a = Analysed(GetParam());
    auto covered = [&](const TestSong::TSpan& span, TAvoidKind kind) {
        // The union of the stretches of that kind within the span, as they come in order.
        double overlap = 0, reached = span.start;
        for (const TAvoid& avoid : a.analysis.avoid) {
            if (avoid.kind != kind)
                continue;
            const double from = std::max(reached, Seconds(avoid.span.start));
            const double to = std::min(span.end, Seconds(avoid.span.end));
            overlap += std::max(0.0, to - from);
            reached = std::max(reached, to);
        }
        return overlap >= (span.end - span.start) / 2;
    };
    for (const auto& s : a.song.silences)
        EXPECT_TRUE(covered(s, TAvoidKind::Silence)) << "silence at " << s.start << " s";
    for (const auto& s : a.song.fades)
        EXPECT_TRUE(covered(s, TAvoidKind::Fade)) << "fade at " << s.start << " s";
    for (const auto& s : a.song.applause)
        EXPECT_TRUE(covered(s, TAvoidKind::Applause)) << "applause at " << s.start << " s";
    std::vector<TestSong::TSpan> truth = a.song.silences;
    truth.insert(truth.end(), a.song.fades.begin(), a.song.fades.end());
    truth.insert(truth.end(), a.song.applause.begin(), a.song.applause.end());
    const double musicEnd = a.BarLines().back();
    for (const TAvoid& avoid : a.analysis.avoid) {
        const double from = Seconds(avoid.span.start), to = Seconds(avoid.span.end);
        const bool known = std::any_of(truth.begin(), truth.end(), [&](const TestSong::TSpan& s) {
            return from < s.end + 0.5 && to > s.start - 0.5;
        });
        EXPECT_TRUE(known || from >= musicEnd - 0.5)
            << "a stretch to avoid (kind " << static_cast<int>(avoid.kind) << ") in the music, "
            << from << " to " << to << " s";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Songs, testing::ValuesIn(BeatCaseNames()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// A track without a beat (a drone: no beats either) or too short for a bar has no bars, and is
// cut as asked, clamped to the track; a join from it overlaps as asked.
TEST(TrackAnalysis, WithoutBarsTheCutIsAsAsked) {
    PrintHeader();
    for (const char* name : {"drone", "shorter than a bar"}) {
        SCOPED_TRACE(name);
        const TAnalysed& a = Analysed(name);
        const TTrackAnalysis& t = a.analysis;
        EXPECT_EQ(t.frames, a.song.Frames());
        EXPECT_TRUE(t.downbeats.empty());
        if (std::string(name) == "drone") {
            EXPECT_TRUE(t.beats.empty()) << t.beats.size() << " beats in a drone";
        }
        EXPECT_TRUE(t.sections.empty());
        const int64_t from = std::min<int64_t>(Frames(20), a.song.Frames() / 2);
        const int64_t asked = Frames(SegmentSeconds);
        const TCut cut = BarCut(t, from, asked);
        const TCut exact = ExactBarCut(t, from, asked);
        std::printf("bars | %-28s | %7s | %9s | %-14s | %8.1f | %7.1f | %7s\n", name, "-", "-",
                    "as asked", Seconds(cut.start - from) * 1000,
                    Seconds(cut.start + cut.frames - std::min(from + asked, t.frames)) * 1000, "");
        EXPECT_EQ(cut.start, from);
        EXPECT_EQ(cut.frames, std::min(asked, a.song.Frames() - from));
        EXPECT_EQ(exact.start, from);
        EXPECT_EQ(exact.frames, cut.frames);
        EXPECT_EQ(BeatOverlap(&t, cut.start + cut.frames, &Analysed("150").analysis, Frames(30),
                              Frames(2), Frames(6)),
                  Frames(2));
    }
}

// The join of two segments: the incoming segment's first true downbeat, placed where the overlap
// puts it, lands within 25 ms of a true beat of the outgoing one, between songs of one tempo and
// of two.
TEST(TrackAnalysis, JoinLandsOnATrueBeat) {
    struct TJoin {
        const char* out;
        const char* in;
    };
    const TJoin joins[] = {{"120 fills, break", "120 applause before"},
                           {"150", "150 intro, fills"},
                           {"95 intro, upbeat", "150 intro, fills"},
                           {"180", "70 intro, applause after"},
                           {"drum machine 100", "120 fills, break"}};
    PrintHeader();
    for (const TJoin& j : joins) {
        const std::string label = std::string(j.out) + " > " + j.in;
        SCOPED_TRACE(label);
        const TAnalysed& out = Analysed(j.out);
        const TAnalysed& in = Analysed(j.in);
        if (!out.skip.empty() || !in.skip.empty()) {
            std::printf("join skipped: %s%s\n", out.skip.c_str(), in.skip.c_str());
            continue;
        }
        const auto outFrom = out.analysis.Candidate(TCandidateKind::Representative);
        const auto inFrom = in.analysis.Candidate(TCandidateKind::Representative);
        ASSERT_TRUE(outFrom && inFrom);
        const TCut outCut = BarCut(out.analysis, *outFrom, Frames(SegmentSeconds));
        const TCut inCut = BarCut(in.analysis, *inFrom, Frames(SegmentSeconds));
        const int64_t outEnd = outCut.start + outCut.frames;
        const int64_t maxFrames = Frames(6);
        const int64_t overlap =
            BeatOverlap(&out.analysis, outEnd, &in.analysis, inCut.start, Frames(2), maxFrames);
        EXPECT_GT(overlap, 0);
        EXPECT_LE(overlap, maxFrames);
        // The incoming segment's first true downbeat, and where it falls in the outgoing track.
        const double inStart = Seconds(inCut.start);
        const auto first = std::find_if(in.song.downbeats.begin(), in.song.downbeats.end(),
                                        [&](double d) { return d >= inStart - 0.03; });
        ASSERT_NE(first, in.song.downbeats.end());
        const double lands = Seconds(outEnd - overlap) + (*first - inStart);
        const double joinMs = ErrorMs(lands, out.song.beats);
        char bpm[16];
        std::snprintf(bpm, sizeof bpm, "%.0f>%.0f", out.c.recipe.bpm, in.c.recipe.bpm);
        char overlapText[32];
        std::snprintf(overlapText, sizeof overlapText, "overlap %.2f s", Seconds(overlap));
        std::printf("bars | %-28s | %7s | %9s | %-14s | %8s | %7s | %7.1f\n", label.c_str(), bpm,
                    "", overlapText, "", "", joinMs);
        EXPECT_LE(joinMs, BoundMs) << "lands at " << lands << " s of the outgoing track";
    }
}

} // namespace
