#include "audio/BeatTracker.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace audio {

namespace {

constexpr double FastestBpm = 200;
constexpr double SlowestBpm = 60;
constexpr double CentreBpm = 120;
constexpr double OctaveSpread = 0.7; // of the weighting of tempi around CentreBpm
constexpr double Tightness = 300;    // what a gap pays for straying from the tempo
constexpr size_t FitBeats = 4;       // beats on either side that place a beat
constexpr double WeakBeat = 0.1;     // the weight of a beat without an onset
constexpr size_t SharpSteps = 3;     // steps either side of a beat its onset is held against

// The onset strength less its local mean (over half a second), above zero, scaled to a unit
// spread.
std::vector<double> Normalized(std::span<const float> onset, double stepsPerSecond) {
    const size_t n = onset.size();
    const auto half = static_cast<size_t>(stepsPerSecond / 4);
    std::vector<double> sum(n + 1, 0);
    for (size_t i = 0; i < n; ++i)
        sum[i + 1] = sum[i] + onset[i];
    std::vector<double> out(n, 0);
    double squares = 0;
    for (size_t i = 0; i < n; ++i) {
        const size_t a = i > half ? i - half : 0, b = std::min(n, i + half + 1);
        out[i] = std::max(0.0, onset[i] - (sum[b] - sum[a]) / static_cast<double>(b - a));
        squares += out[i] * out[i];
    }
    const double spread = std::sqrt(squares / static_cast<double>(std::max<size_t>(n, 1)));
    if (spread > 0)
        for (double& v : out)
            v /= spread;
    return out;
}

// The correlation of the onsets with themselves at every lag up to maxLag.
std::vector<double> Correlation(const std::vector<double>& o, size_t maxLag) {
    std::vector<double> acf(maxLag + 1, 0);
    const size_t n = o.size();
    for (size_t lag = 1; lag <= maxLag && lag < n; ++lag) {
        double s = 0;
        for (size_t i = 0; i + lag < n; ++i)
            s += o[i] * o[i + lag];
        acf[lag] = s / static_cast<double>(n - lag);
    }
    return acf;
}

// The peak near i refined by a parabola through it and its neighbours.
double Refined(const std::vector<double>& v, size_t i) {
    if (i == 0 || i + 1 >= v.size())
        return static_cast<double>(i);
    const double a = v[i - 1], b = v[i], c = v[i + 1];
    const double d = a - 2 * b + c;
    if (d >= 0)
        return static_cast<double>(i);
    return static_cast<double>(i) + std::clamp(0.5 * (a - c) / d, -0.5, 0.5);
}

} // namespace

TBeatTrack TrackBeats(std::span<const float> onset, double stepsPerSecond) {
    TBeatTrack track;
    const double minLag = stepsPerSecond * 60 / FastestBpm;
    const double maxLag = stepsPerSecond * 60 / SlowestBpm;
    const auto longest = static_cast<size_t>(std::ceil(maxLag)) + 1;
    if (onset.size() < 4 * longest)
        return track;
    const std::vector<double> o = Normalized(onset, stepsPerSecond);
    // The tempo: the lag whose onsets, and those of its double, correlate best, weighed by how
    // near it is to the common tempo.
    const std::vector<double> acf = Correlation(o, 2 * longest + 1);
    const double centre = stepsPerSecond * 60 / CentreBpm;
    std::vector<double> score(longest + 1, 0);
    size_t best = 0;
    for (auto lag = static_cast<size_t>(std::floor(minLag)); lag <= longest; ++lag) {
        const double octaves = std::log2(static_cast<double>(lag) / centre) / OctaveSpread;
        score[lag] = std::exp(-0.5 * octaves * octaves) * (acf[lag] + 0.5 * acf[2 * lag]);
        if (best == 0 || score[lag] > score[best])
            best = lag;
    }
    if (best == 0 || !(acf[best] > 0))
        return track;
    // The beat's length from the correlation's own peak at that lag.
    const double period = Refined(acf, best);
    track.period = period;

    // The best path: cost[t] is the onset at t plus the best of the paths ending a beat before,
    // less what their gap strays from the period.
    const size_t n = o.size();
    std::vector<double> cost(n, 0);
    std::vector<int> from(n, -1);
    const auto nearest = static_cast<size_t>(std::max(1.0, std::round(period / 2)));
    const auto farthest = static_cast<size_t>(std::round(2 * period));
    std::vector<double> penalty(farthest + 1, 0);
    for (size_t gap = nearest; gap <= farthest; ++gap) {
        const double l = std::log(static_cast<double>(gap) / period);
        penalty[gap] = Tightness * l * l;
    }
    for (size_t t = 0; t < n; ++t) {
        double bestPrevious = 0;
        int arg = -1;
        for (size_t gap = nearest; gap <= farthest && gap <= t; ++gap) {
            const double c = cost[t - gap] - penalty[gap];
            if (arg < 0 || c > bestPrevious) {
                bestPrevious = c;
                arg = static_cast<int>(t - gap);
            }
        }
        cost[t] = o[t] + (arg >= 0 && bestPrevious > 0 ? bestPrevious : 0);
        from[t] = arg >= 0 && bestPrevious > 0 ? arg : -1;
    }
    // The path ends at the best cost within the last beat, and runs back from there.
    size_t end = n - 1;
    for (size_t t = n - std::min(n, static_cast<size_t>(period)); t < n; ++t)
        if (cost[t] > cost[end])
            end = t;
    std::vector<size_t> steps;
    for (int t = static_cast<int>(end); t >= 0; t = from[static_cast<size_t>(t)])
        steps.push_back(static_cast<size_t>(t));
    std::reverse(steps.begin(), steps.end());
    double on = 0;
    std::vector<double> placed, weight;
    for (const size_t t : steps) {
        placed.push_back(Refined(o, t));
        weight.push_back(o[t] + WeakBeat);
        on += o[t];
    }
    // Each beat where a line through its neighbours puts it, weighed by their onsets: a beat
    // without an onset of its own (a held chord, a rest) falls in step with the beats around it,
    // and the steps' jitter evens out.
    for (size_t i = 0; i < placed.size(); ++i) {
        const size_t a = i > FitBeats ? i - FitBeats : 0;
        const size_t b = std::min(placed.size(), i + FitBeats + 1);
        double sw = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (size_t j = a; j < b; ++j) {
            const double x = static_cast<double>(j) - static_cast<double>(i);
            sw += weight[j];
            sx += weight[j] * x;
            sy += weight[j] * placed[j];
            sxx += weight[j] * x * x;
            sxy += weight[j] * x * placed[j];
        }
        const double det = sw * sxx - sx * sx;
        track.beats.push_back(det > 0 ? (sy * sxx - sx * sxy) / det : placed[i]);
    }
    double around = 0;
    for (const size_t t : steps)
        around +=
            (o[t >= SharpSteps ? t - SharpSteps : 0] + o[std::min(n - 1, t + SharpSteps)]) / 2;
    track.sharpness = around > 0 ? on / around : 0;
    const double mean = std::accumulate(o.begin(), o.end(), 0.0) / static_cast<double>(n);
    track.strength = mean > 0 && !steps.empty() ? on / static_cast<double>(steps.size()) / mean : 0;
    return track;
}

} // namespace audio
