#include "audio/TrackAnalysis.h"

#include "audio/AutoStart.h"
#include "audio/ChorusStart.h"
#include "audio/MusicFeatures.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace audio {

namespace {

constexpr int BarBeats = 4;
constexpr double SteadyShare = 0.9;   // of the tracker's gaps near the typical one: a steady tempo
constexpr double BeatStrength = 1.5;  // onsets on the beats this much stronger: a beat at all
constexpr double BeatSharpness = 4.0; // ... and this much sharper (a tremolo: 1.5; music: 14+)
constexpr double SameTempo = 0.03;    // beats this close in length keep one tempo across a join
constexpr int64_t HopFrames = int64_t{TMusicFeatures::ChromaHop} * TMusicFeatures::Decimation;
constexpr int64_t BlockFrames = int64_t{TMusicFeatures::BlockSamples} * TMusicFeatures::Decimation;
constexpr int64_t AvoidFrames = SampleRate; // silence and applause shorter than this are allowed
constexpr double SilenceDb = -55; // a hop below this, and SilenceBelow under the track, is silent
constexpr double SilenceBelow = 30;
constexpr int64_t FadeFrames = 2 * SampleRate; // a shorter fall is a note's decay
constexpr double FadeBelow = 1;                // LU under the track a fade to silence begins
constexpr double FadeRise = 0.5; // dB a fade may rise from one block to the next (over three)
constexpr double ApplauseFlatness =
    0.75; // mean spectral flatness over a second of applause (music: below 0.65)
constexpr int NoveltyBars = 4; // half the width of the section boundary kernel
constexpr int MinSectionBars = 2;
constexpr double SameSection = 0.6; // mean bar likeness of two sections with one label

using TChroma = std::array<float, 12>;

double Db(double power) {
    return power > 0 ? 10 * std::log10(power) : -std::numeric_limits<double>::infinity();
}

double Cosine(const TChroma& a, const TChroma& b) {
    double dot = 0, na = 0, nb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        dot += static_cast<double>(a[i]) * b[i];
        na += static_cast<double>(a[i]) * a[i];
        nb += static_cast<double>(b[i]) * b[i];
    }
    return na > 0 && nb > 0 ? dot / std::sqrt(na * nb) : 0;
}

// Runs of at least minHops hops where quiet(h) holds, as frame spans.
template <class Pred>
void Runs(size_t hops, int64_t minHops, Pred quiet, TAvoidKind kind, std::vector<TAvoid>& out) {
    size_t from = 0;
    for (size_t h = 0; h <= hops; ++h) {
        if (h < hops && quiet(h))
            continue;
        if (static_cast<int64_t>(h - from) >= minHops)
            out.push_back(
                {{static_cast<int64_t>(from) * HopFrames, static_cast<int64_t>(h) * HopFrames},
                 kind});
        from = h + 1;
    }
}

// The stretches to avoid: silences and applause of a second or more, and the fades into a silence
// or into the track's end.
std::vector<TAvoid> AvoidedStretches(const TMusicFeatures& features, int64_t frames) {
    std::vector<TAvoid> avoid;
    const double track = features.TrackLufs();
    if (!std::isfinite(track))
        return avoid;
    const std::vector<float>& power = features.Power();
    const int64_t minHops = (AvoidFrames + HopFrames - 1) / HopFrames;
    const double silent = std::min(SilenceDb, track - SilenceBelow);
    Runs(
        power.size(), minHops, [&](size_t h) { return Db(power[h]) < silent; }, TAvoidKind::Silence,
        avoid);
    // Applause: noise without pitch for a second, on average over a second around each hop.
    const std::vector<float>& flat = features.Flatness();
    std::vector<double> sum(flat.size() + 1, 0);
    for (size_t h = 0; h < flat.size(); ++h)
        sum[h + 1] = sum[h] + flat[h];
    const auto half = static_cast<size_t>(minHops / 2);
    Runs(
        flat.size(), minHops,
        [&](size_t h) {
            const size_t a = h > half ? h - half : 0, b = std::min(flat.size(), h + half + 1);
            return Db(power[h]) >= silent &&
                   (sum[b] - sum[a]) / static_cast<double>(b - a) > ApplauseFlatness;
        },
        TAvoidKind::Applause, avoid);
    // A fade: the blocks before a silence (or the end) whose level, over three blocks, falls
    // towards it from a little under the track's.
    const std::vector<float>& lufs = features.BlockLufs();
    const auto blocks = static_cast<int64_t>(lufs.size());
    auto energy = [&](int64_t b) {
        return b >= 0 && b < blocks && std::isfinite(lufs[static_cast<size_t>(b)])
                   ? std::pow(10.0, lufs[static_cast<size_t>(b)] / 10)
                   : 0.0;
    };
    auto smooth = [&](int64_t b) { return Db((energy(b - 1) + energy(b) + energy(b + 1)) / 3); };
    std::vector<int64_t> ends{frames};
    for (const TAvoid& a : avoid)
        if (a.kind == TAvoidKind::Silence)
            ends.push_back(a.span.start);
    for (const int64_t end : ends) {
        auto b = std::min(blocks, end / BlockFrames);
        while (b > 1 && Db(energy(b - 1)) < track - FadeBelow &&
               smooth(b - 1) < track - FadeBelow && smooth(b - 1) >= smooth(b) - FadeRise)
            --b;
        const int64_t from = b * BlockFrames;
        if (end - from >= FadeFrames)
            avoid.push_back({{from, end}, TAvoidKind::Fade});
    }
    std::sort(avoid.begin(), avoid.end(),
              [](const TAvoid& x, const TAvoid& y) { return x.span.start < y.span.start; });
    return avoid;
}

// The sections: bars between the peaks of novelty on the bars' chroma likeness, labelled alike
// when they sound alike bar by bar.
std::vector<TSection> Sections(const TTrackAnalysis& track, const std::vector<TChroma>& beatChroma,
                               size_t phase) {
    std::vector<TSection> sections;
    const size_t bars = track.downbeats.size() > 1 ? track.downbeats.size() - 1 : 0;
    if (bars < 2 * MinSectionBars)
        return sections;
    std::vector<TChroma> bar(bars, TChroma{});
    for (size_t b = 0; b < bars; ++b)
        for (size_t k = 0; k < BarBeats; ++k) {
            const size_t beat = phase + b * BarBeats + k;
            if (beat < beatChroma.size())
                for (size_t c = 0; c < 12; ++c)
                    bar[b][c] += beatChroma[beat][c];
        }
    auto like = [&](size_t i, size_t j) { return Cosine(bar[i], bar[j]); };
    // Novelty: a checkerboard over the likeness around each bar boundary.
    std::vector<double> novelty(bars + 1, 0);
    for (size_t i = 1; i < bars; ++i) {
        double n = 0;
        for (int a = -NoveltyBars; a < NoveltyBars; ++a)
            for (int b = -NoveltyBars; b < NoveltyBars; ++b) {
                const auto x = static_cast<std::ptrdiff_t>(i) + a;
                const auto y = static_cast<std::ptrdiff_t>(i) + b;
                if (x < 0 || y < 0 || x >= static_cast<std::ptrdiff_t>(bars) ||
                    y >= static_cast<std::ptrdiff_t>(bars))
                    continue;
                const double s = like(static_cast<size_t>(x), static_cast<size_t>(y));
                n += (a < 0) == (b < 0) ? s : -s;
            }
        novelty[i] = n;
    }
    double mean = 0, squares = 0;
    for (size_t i = 1; i < bars; ++i) {
        mean += novelty[i];
        squares += novelty[i] * novelty[i];
    }
    mean /= static_cast<double>(bars - 1);
    const double spread =
        std::sqrt(std::max(0.0, squares / static_cast<double>(bars - 1) - mean * mean));
    std::vector<size_t> bounds{0};
    for (size_t i = MinSectionBars; i + MinSectionBars <= bars; ++i) {
        bool peak = novelty[i] > mean + 0.5 * spread && novelty[i] > 0;
        for (size_t j = i > MinSectionBars ? i - MinSectionBars : 0;
             peak && j <= std::min(bars, i + MinSectionBars); ++j)
            peak = j == i || novelty[j] < novelty[i] || (novelty[j] == novelty[i] && j > i);
        if (peak && i - bounds.back() >= MinSectionBars)
            bounds.push_back(i);
    }
    bounds.push_back(bars);
    // Labels: a section takes the label of the first earlier section it sounds like.
    std::vector<std::pair<size_t, size_t>> firsts; // (first bar, bars) of every label
    for (size_t s = 0; s + 1 < bounds.size(); ++s) {
        const size_t from = bounds[s], length = bounds[s + 1] - bounds[s];
        int label = -1;
        double best = SameSection;
        for (size_t l = 0; l < firsts.size(); ++l) {
            const size_t common = std::min(length, firsts[l].second);
            if (2 * common < std::max(length, firsts[l].second))
                continue;
            double sum = 0;
            for (size_t k = 0; k < common; ++k)
                sum += like(from + k, firsts[l].first + k);
            if (sum / static_cast<double>(common) >= best) {
                best = sum / static_cast<double>(common);
                label = static_cast<int>(l);
            }
        }
        if (label < 0) {
            label = static_cast<int>(firsts.size());
            firsts.emplace_back(from, length);
        }
        sections.push_back({{track.downbeats[from], track.downbeats[bounds[s + 1]]}, label});
    }
    return sections;
}

} // namespace

std::optional<int64_t> TTrackAnalysis::Candidate(TCandidateKind kind) const {
    for (const TCandidate& c : candidates)
        if (c.kind == kind)
            return c.start;
    return std::nullopt;
}

bool TTrackAnalysis::Avoided(int64_t frame) const {
    return std::any_of(avoid.begin(), avoid.end(),
                       [&](const TAvoid& a) { return a.span.Contains(frame); });
}

std::optional<int64_t> TTrackAnalysis::NearestDownbeat(int64_t frame) const {
    if (downbeats.empty())
        return std::nullopt;
    const auto it = std::lower_bound(downbeats.begin(), downbeats.end(), frame);
    if (it == downbeats.begin())
        return *it;
    if (it == downbeats.end() || frame - *(it - 1) <= *it - frame)
        return *(it - 1);
    return *it;
}

struct TTrackAnalyser::TState {
    explicit TState(int64_t segment) : segmentFrames(segment), chorus(segment) {}
    int64_t segmentFrames;
    TChorusStart chorus;
};

TTrackAnalyser::TTrackAnalyser(int64_t segmentFrames)
    : state_(std::make_unique<TState>(segmentFrames)) {}

TTrackAnalyser::~TTrackAnalyser() = default;

void TTrackAnalyser::Add(std::span<const int16_t> interleaved) {
    state_->chorus.Add(interleaved);
}

TTrackAnalysis TTrackAnalyser::Finish() {
    TState& s = *state_;
    const TMusicFeatures& features = s.chorus.Features();
    const int64_t frames = features.Frames();
    TTrackAnalysis track;
    track.frames = frames;
    TChorusStart::TBeats found = s.chorus.Analyse();
    if (found.strength >= BeatStrength && found.sharpness >= BeatSharpness) {
        for (const int64_t b : found.beats)
            if (b < frames)
                track.beats.push_back(b);
        track.beatFrames = found.typicalGap;
        track.steady = found.steadyShare >= SteadyShare;
        if (found.barPhase)
            for (size_t k = *found.barPhase; k < track.beats.size(); k += BarBeats)
                track.downbeats.push_back(track.beats[k]);
    }
    // The representative stretch is chosen among the bars.
    TAutoStart blocks(s.segmentFrames);
    blocks.SetBlocks(features.BlockLufs(), features.BlockShapes(), frames, features.TrackLufs());
    const int64_t representative = blocks.Finish(track.downbeats);
    track.avoid = AvoidedStretches(features, frames);
    if (!track.downbeats.empty() && found.barPhase)
        track.sections = Sections(track, found.chroma, *found.barPhase);

    // The climax: the loudest stretch of the segment's length from a bar (or a block).
    const std::vector<float>& lufs = features.BlockLufs();
    std::optional<int64_t> climax;
    {
        const auto blocks = static_cast<int64_t>(lufs.size());
        const int64_t w = std::max<int64_t>(1, s.segmentFrames / BlockFrames);
        std::vector<double> energy(lufs.size() + 1, 0);
        for (size_t b = 0; b < lufs.size(); ++b)
            energy[b + 1] = energy[b] + (std::isfinite(lufs[b]) ? std::pow(10.0, lufs[b] / 10) : 0);
        std::vector<int64_t> starts = track.downbeats;
        if (starts.empty())
            for (int64_t b = 0; b < blocks; ++b)
                starts.push_back(b * BlockFrames);
        double loudest = -1;
        for (const int64_t f : starts) {
            const int64_t b = (f + BlockFrames / 2) / BlockFrames;
            if (f + s.segmentFrames > frames || b + w > blocks)
                continue;
            const double e = energy[static_cast<size_t>(b + w)] - energy[static_cast<size_t>(b)];
            if (e > loudest) {
                loudest = e;
                climax = f;
            }
        }
    }
    auto add = [&](TCandidateKind kind, std::optional<int64_t> start) {
        if (start)
            track.candidates.push_back({kind, BarCut(track, *start, s.segmentFrames).start});
    };
    add(TCandidateKind::Chorus, found.chorus);
    add(TCandidateKind::Climax, climax);
    add(TCandidateKind::Representative, representative);
    return track;
}

namespace {

// The bar ends of a track: its downbeats after the first, and the end of the last bar (a bar's
// length after the last downbeat) where the track reaches it.
std::vector<int64_t> BarEnds(const TTrackAnalysis& track) {
    std::vector<int64_t> ends(track.downbeats.begin() + 1, track.downbeats.end());
    const int64_t last = track.downbeats.back() + std::llround(BarBeats * track.beatFrames);
    if (last <= track.frames)
        ends.push_back(last);
    return ends;
}

// Of the points, the one nearest target among those that pass, or none.
template <class Pred>
std::optional<int64_t> Nearest(const std::vector<int64_t>& points, int64_t target, Pred passes) {
    std::optional<int64_t> best;
    for (const int64_t p : points)
        if (passes(p) && (!best || std::llabs(p - target) < std::llabs(*best - target)))
            best = p;
    return best;
}

} // namespace

TCut BarCut(const TTrackAnalysis& track, int64_t start, int64_t frames) {
    const int64_t asked = std::clamp<int64_t>(start, 0, std::max<int64_t>(track.frames - 1, 0));
    TCut plain{asked, std::max<int64_t>(0, std::min(frames, track.frames - asked))};
    if (track.downbeats.empty() || frames <= 0)
        return plain;
    const std::vector<int64_t> ends = BarEnds(track);
    const auto from = Nearest(track.downbeats, asked, [&](int64_t d) {
        return !track.Avoided(d) && std::any_of(ends.begin(), ends.end(), [&](int64_t e) {
            return e > d && !track.Avoided(e);
        });
    });
    if (!from)
        return plain;
    const auto to =
        Nearest(ends, *from + frames, [&](int64_t e) { return e > *from && !track.Avoided(e); });
    return {*from, *to - *from};
}

TCut ExactBarCut(const TTrackAnalysis& track, int64_t start, int64_t frames) {
    const TCut bars = BarCut(track, start, frames);
    if (track.downbeats.empty())
        return {bars.start, std::max<int64_t>(0, std::min(frames, track.frames - bars.start))};
    // The first bar end that leaves room for a start at or before the downbeat.
    const std::vector<int64_t> ends = BarEnds(track);
    for (const int64_t e : ends) {
        if (e < bars.start + frames || e - frames < 0 || track.Avoided(e))
            continue;
        if (e - frames + BarBeats * track.beatFrames < bars.start)
            break;
        return {e - frames, frames};
    }
    const int64_t from =
        std::clamp<int64_t>(bars.start, 0, std::max<int64_t>(0, track.frames - frames));
    return {from, std::min(frames, track.frames - from)};
}

int64_t BeatOverlap(const TTrackAnalysis* out, int64_t outEnd, const TTrackAnalysis* in,
                    int64_t inStart, int64_t askedFrames, int64_t maxFrames) {
    const int64_t plain = std::clamp<int64_t>(askedFrames, 0, std::max<int64_t>(maxFrames, 0));
    if (!out || !in || out->beats.empty() || in->downbeats.empty() || askedFrames <= 0)
        return plain;
    // The incoming segment's first downbeat, d frames into it.
    const auto first = std::lower_bound(in->downbeats.begin(), in->downbeats.end(), inStart - 1);
    if (first == in->downbeats.end())
        return plain;
    const int64_t d = std::max<int64_t>(0, *first - inStart);
    const bool together = out->steady && in->steady &&
                          std::abs(out->beatFrames - in->beatFrames) <=
                              SameTempo * std::max(out->beatFrames, in->beatFrames);
    // The downbeat lands on the outgoing beat p; what follows it overlaps for outEnd - p: a whole
    // number of beats near the asked length, at least one, and at most two where the tempos part.
    const double beat = out->beatFrames;
    const int64_t longest =
        together ? std::numeric_limits<int64_t>::max() : std::llround(2 * beat) + 1;
    const auto p = Nearest(out->beats, outEnd - askedFrames + d, [&](int64_t b) {
        const int64_t after = outEnd - b;
        return after >= std::llround(beat / 2) && after <= longest && after + d <= maxFrames;
    });
    if (!p)
        return plain;
    return outEnd - *p + d;
}

} // namespace audio
