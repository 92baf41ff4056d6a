#include "audio/ChorusStart.h"

#include "audio/BeatTracker.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace audio {

namespace {

constexpr size_t MaxBeats = 1200;
constexpr int BarBeats = 4;
constexpr int MinRunBeats = 4 * BarBeats; // a repetition lasts four bars at least
constexpr double Contrast = 1.0;          // spreads above the mean likeness a match must be
constexpr double MinContrast = 0.1;       // ... and at least this much above it
constexpr double Compression = 20;        // of the chroma: log(1 + 20 x)
constexpr double MinLikeness = 0.5;       // correlation a match needs whatever the track
constexpr double ClearPhase = 1.2;        // the bar phase leads the next by this factor
constexpr double SlowBpm = 100;           // a tempo below this may be half the music's
constexpr double FastBpm = 140;           // ... above this, twice it
constexpr double HalfTempoPhase = 2.0;    // the lead of a bar of eight beats over its half

using TChroma = std::array<float, 12>;

double Cosine(const TChroma& a, const TChroma& b) {
    double dot = 0;
    for (size_t i = 0; i < a.size(); ++i)
        dot += static_cast<double>(a[i]) * b[i];
    return dot; // both have unit length, or are zero
}

} // namespace

TChorusStart::TChorusStart(int64_t segmentFrames) : segmentFrames_(segmentFrames) {}

TChorusStart::~TChorusStart() = default;

void TChorusStart::Add(std::span<const int16_t> interleaved) {
    features_.Add(interleaved);
}

std::optional<int64_t> TChorusStart::Finish() {
    return Analyse().chorus;
}

namespace {

// Each beat's chroma: magnitudes scaled to a peak of 1, compressed, less their mean, to unit
// length (so the likeness of two beats is the correlation of their compressed chroma).
void Normalize(std::vector<TChroma>& beats) {
    for (TChroma& c : beats) {
        float peak = 0;
        for (float& v : c) {
            v = std::sqrt(v);
            peak = std::max(peak, v);
        }
        if (!(peak > 1e-4f)) {
            c = TChroma{};
            continue;
        }
        double mean = 0;
        for (float& v : c) {
            v = static_cast<float>(std::log1p(Compression * v / peak));
            mean += v / 12.0;
        }
        double total = 0;
        for (float& v : c) {
            v = static_cast<float>(v - mean);
            total += static_cast<double>(v) * v;
        }
        const double norm = std::sqrt(total);
        for (float& v : c)
            v = norm > 1e-6 ? static_cast<float>(v / norm) : 0.0f;
    }
}

// The summed chroma of every beat of the grid (of n + 1 beats): the frames whose window centre
// lies in it.
std::vector<TChroma> RawBeatChroma(const std::vector<int64_t>& beats,
                                   const std::vector<TChroma>& frames) {
    std::vector<TChroma> beat(beats.size() - 1, TChroma{});
    for (size_t f = 0; f < frames.size(); ++f) {
        const auto centre = static_cast<int64_t>((f + 1) * TMusicFeatures::ChromaHop) -
                            TMusicFeatures::ChromaSize / 2;
        const auto it = std::upper_bound(beats.begin(), beats.end(), centre);
        if (it == beats.begin() || it == beats.end())
            continue;
        const auto k = static_cast<size_t>(it - beats.begin() - 1);
        for (size_t c = 0; c < 12; ++c)
            beat[k][c] += frames[f][c];
    }
    return beat;
}

// The bar's first beat: the phase where the chords change most, when it clearly leads.
// The phase, of period, where the chords change most, when it clearly leads the next.
std::optional<size_t> ChangePhase(const std::vector<TChroma>& beat, size_t period,
                                  double clear = ClearPhase) {
    std::vector<double> change(period, 0);
    for (size_t k = 1; k < beat.size(); ++k)
        change[k % period] += 1 - Cosine(beat[k - 1], beat[k]);
    std::vector<size_t> order(period);
    std::iota(order.begin(), order.end(), size_t{0});
    std::sort(order.begin(), order.end(),
              [&](size_t x, size_t y) { return change[x] > change[y]; });
    if (change[order[0]] > clear * change[order[1]])
        return order[0];
    return std::nullopt;
}

// The bar's first beat: the phase where the chords change most, when it clearly leads.
std::optional<size_t> BarPhase(const std::vector<TChroma>& beat) {
    return ChangePhase(beat, BarBeats);
}

} // namespace

TChorusStart::TBeats TChorusStart::Analyse() {
    TBeats result;
    features_.Finish();
    const TBeatTrack track =
        TrackBeats(features_.Onset(), TMusicFeatures::Rate / TMusicFeatures::OnsetHop);
    std::vector<int64_t> tracked; // decimated samples from the track's start
    for (const double b : track.beats) {
        const auto at = std::llround(TMusicFeatures::OnsetTime(b));
        if (at >= 0 && (tracked.empty() || at > tracked.back()))
            tracked.push_back(at);
    }
    result.strength = track.strength;
    result.sharpness = track.sharpness;
    if (tracked.size() < 2 * BarBeats)
        return result;
    // The beats on one grid: at the typical interval, a gap of several intervals is filled with
    // beats, beats closer than 3/4 of it are dropped, and the grid runs back to the track's start.
    std::vector<int64_t> gaps;
    for (size_t k = 1; k < tracked.size(); ++k)
        gaps.push_back(tracked[k] - tracked[k - 1]);
    std::vector<int64_t> sorted = gaps;
    std::nth_element(sorted.begin(),
                     sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
    const int64_t typical = sorted[sorted.size() / 2];
    if (typical <= 0)
        return result;
    result.typicalGap = static_cast<double>(tracked.back() - tracked.front()) * Decimation /
                        static_cast<double>(tracked.size() - 1);
    result.steadyShare = static_cast<double>(std::count_if(
                             gaps.begin(), gaps.end(),
                             [&](int64_t g) { return std::abs(g - typical) * 25 <= typical; })) /
                         static_cast<double>(gaps.size());
    std::vector<int64_t> grid;
    for (int64_t b = tracked.front() - typical; b >= 0; b -= typical)
        grid.insert(grid.begin(), b);
    for (const int64_t b : tracked) {
        if (!grid.empty()) {
            const int64_t gap = b - grid.back();
            if (4 * gap < 3 * typical)
                continue;
            const int64_t missing = (gap + typical / 2) / typical - 1;
            const int64_t from = grid.back();
            for (int64_t m = 1; m <= missing; ++m)
                grid.push_back(from + gap * m / (missing + 1));
        }
        grid.push_back(b);
    }
    if (grid.size() < 2 * BarBeats)
        return result;
    std::vector<TChroma> raw = RawBeatChroma(grid, features_.Chroma());
    result.chroma = raw;
    Normalize(result.chroma);
    result.barPhase = BarPhase(result.chroma);
    // The chords say where the tracker took half or twice the tempo (a bar's worth of changes
    // every two beats; a slow tempo's bars changing only every eight beats): the grid is made
    // twice or half as dense, and the bars found again.
    const double bpm = 60.0 * TMusicFeatures::Rate / (static_cast<double>(typical));
    std::optional<std::vector<int64_t>> regrid;
    if (!result.barPhase && bpm < SlowBpm && ChangePhase(result.chroma, 2)) {
        regrid.emplace();
        for (size_t k = 0; k < grid.size(); ++k) {
            regrid->push_back(grid[k]);
            if (k + 1 < grid.size())
                regrid->push_back((grid[k] + grid[k + 1]) / 2);
        }
    } else if (result.barPhase && bpm > FastBpm) {
        if (const auto eight = ChangePhase(result.chroma, 2 * BarBeats, HalfTempoPhase)) {
            regrid.emplace();
            for (size_t k = *eight % 2; k < grid.size(); k += 2)
                regrid->push_back(grid[k]);
        }
    }
    if (regrid && regrid->size() >= 2 * BarBeats) {
        grid = std::move(*regrid);
        raw = RawBeatChroma(grid, features_.Chroma());
        result.chroma = raw;
        Normalize(result.chroma);
        result.barPhase = BarPhase(result.chroma);
        result.typicalGap = static_cast<double>(grid.back() - grid.front()) * Decimation /
                            static_cast<double>(grid.size() - 1);
    }
    for (const int64_t b : grid)
        result.beats.push_back(b * Decimation);
    result.chorus = Chorus(grid, std::move(raw), result.barPhase);
    return result;
}

std::optional<int64_t> TChorusStart::Chorus(std::vector<int64_t> beats, std::vector<TChroma> raw,
                                            std::optional<size_t> barPhase) const {
    if (features_.Frames() <= segmentFrames_ || beats.size() < 2 * MinRunBeats)
        return std::nullopt;
    // Every second beat while there are too many (the chroma of two beats is their sum).
    const std::vector<int64_t> full = beats;
    size_t stride = 1;
    while (beats.size() > MaxBeats) {
        std::vector<int64_t> half;
        std::vector<TChroma> halfChroma;
        for (size_t i = 0; i < beats.size(); i += 2) {
            half.push_back(beats[i]);
            if (i + 1 < beats.size()) {
                TChroma c = raw[i];
                if (i + 2 < beats.size())
                    for (size_t k = 0; k < 12; ++k)
                        c[k] += raw[i + 1][k];
                halfChroma.push_back(c);
            }
        }
        beats = std::move(half);
        raw = std::move(halfChroma);
        stride *= 2;
    }
    if (beats.size() < 2 * MinRunBeats + 1)
        return std::nullopt;
    const size_t n = beats.size() - 1;
    std::vector<TChroma>& beat = raw;
    beat.resize(n);
    Normalize(beat);
    // The likeness of beats along a diagonal, averaged over a bar from each beat on.
    auto like = [&](size_t i, size_t j) { return Cosine(beat[i], beat[j]); };
    double sum = 0, squares = 0, count = 0;
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + BarBeats; j < n; ++j) {
            const double s = like(i, j);
            sum += s;
            squares += s * s;
            ++count;
        }
    if (count == 0)
        return std::nullopt;
    const double mean = sum / count;
    const double spread = std::sqrt(std::max(0.0, squares / count - mean * mean));
    const double threshold = std::max(MinLikeness, mean + std::max(Contrast * spread, MinContrast));

    // The segment in beats (the mean beat), and the runs along every diagonal: run[i][j] (j > i)
    // is how many beats from (i, j) on match, up to the segment's length and to the lag.
    const double beatFrames =
        static_cast<double>(beats.back() - beats.front()) * Decimation / static_cast<double>(n);
    const auto segmentBeats = static_cast<size_t>(
        std::clamp<double>(std::round(static_cast<double>(segmentFrames_) / beatFrames), 1, 255));
    const size_t minRun = MinRunBeats;
    const size_t longest = std::max(segmentBeats, minRun);
    std::vector<uint8_t> run(n * n, 0);
    for (size_t lag = minRun; lag < n; ++lag) {
        // Backwards along the diagonal, with the sum of the next bar's likeness.
        double window = 0;
        size_t length = 0;
        for (size_t i = n - lag; i-- > 0;) {
            const double here = like(i, i + lag);
            window += here;
            if (n - lag - i > BarBeats)
                window -= like(i + BarBeats, i + BarBeats + lag);
            const size_t span = std::min<size_t>(BarBeats, n - lag - i);
            // A beat matches, or the bar from it on does on average (a varied beat within a
            // repetition does not end it; the bar's average alone would end it early).
            const bool match = here >= threshold || window / static_cast<double>(span) >= threshold;
            length = match ? length + 1 : 0;
            run[i * n + i + lag] = static_cast<uint8_t>(std::min({length, longest, lag}));
        }
    }

    // For every start, its repetitions: the most stretches of minRun beats elsewhere that repeat
    // it from their first beat on and do not overlap (taken from the earliest on, which gives the
    // most), then the beats they repeat up to the segment's length.
    const int64_t trackFrames = features_.Frames();
    size_t best = n;
    std::pair<size_t, size_t> bestScore{0, 0}; // repetitions, beats they repeat
    for (size_t i = 0; i < n; ++i) {
        if (beats[i] * Decimation + segmentFrames_ > trackFrames)
            break;
        std::pair<size_t, size_t> score{0, 0};
        size_t free = 0; // the first beat a further repetition may start at
        for (size_t j = 0; j < n; ++j) {
            const size_t r = j > i ? run[i * n + j] : j < i ? run[j * n + i] : 0;
            if (j < free || r < minRun || like(i, j) < threshold)
                continue;
            ++score.first;
            score.second += r;
            free = j + minRun;
        }
        if (score > bestScore) {
            bestScore = score;
            best = i;
        }
    }
    // A clear repetition: two stretches, or one twice as long.
    if (best == n || bestScore.second < 2 * minRun)
        return std::nullopt;

    // The start moves to the nearest bar start, when the track says where its bars start.
    size_t start = best * stride;
    if (barPhase) {
        const size_t m = full.size() - 1;
        const size_t back = (start + BarBeats - *barPhase) % BarBeats;
        start = back <= BarBeats / 2 || start + BarBeats - back >= m ? start - std::min(back, start)
                                                                     : start + BarBeats - back;
    }
    const int64_t frame = full[start] * Decimation;
    return std::clamp<int64_t>(frame, 0, std::max<int64_t>(0, trackFrames - segmentFrames_));
}

} // namespace audio
