#include "audio/ChorusStart.h"

#include <aubio/aubio.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace audio {

namespace {

constexpr uint_t Rate = SampleRate / TChorusStart::Decimation; // 11025 Hz
constexpr uint_t TempoWindow = 512;
constexpr double LowHz = 55;
constexpr double HighHz = 2500;
constexpr size_t MaxBeats = 1200;
constexpr int BarBeats = 4;
constexpr int MinRunBeats = 4 * BarBeats; // a repetition lasts four bars at least
constexpr double Contrast = 1.0;          // spreads above the mean likeness a match must be
constexpr double MinContrast = 0.1;       // ... and at least this much above it
constexpr double Compression = 20;        // of the chroma: log(1 + 20 x)
constexpr double MinLikeness = 0.5;       // correlation a match needs whatever the track
constexpr double ClearPhase = 1.2;        // the bar phase leads the next by this factor

using TChroma = std::array<float, 12>;

double Cosine(const TChroma& a, const TChroma& b) {
    double dot = 0;
    for (size_t i = 0; i < a.size(); ++i)
        dot += static_cast<double>(a[i]) * b[i];
    return dot; // both have unit length, or are zero
}

// Frees aubio's objects.
struct TAubioFree {
    void operator()(aubio_tempo_t* p) const { del_aubio_tempo(p); }
    void operator()(aubio_pvoc_t* p) const { del_aubio_pvoc(p); }
    void operator()(fvec_t* p) const { del_fvec(p); }
    void operator()(cvec_t* p) const { del_cvec(p); }
};
template <class T> using TAubioPtr = std::unique_ptr<T, TAubioFree>;

} // namespace

// aubio's beat tracker and phase vocoder with their buffers; every one of them was made, or
// there is no TAubio (and no pick).
struct TChorusStart::TAubio {
    TAubioPtr<aubio_tempo_t> tempo;
    TAubioPtr<fvec_t> tempoIn;
    TAubioPtr<fvec_t> tempoOut;
    TAubioPtr<aubio_pvoc_t> pvoc;
    TAubioPtr<fvec_t> pvocIn;
    TAubioPtr<cvec_t> spectrum;
    std::vector<int8_t> pitchClass; // of every spectrum bin, -1 outside LowHz..HighHz

    static std::unique_ptr<TAubio> Make() {
        auto a = std::make_unique<TAubio>();
        a->tempo.reset(new_aubio_tempo("default", TempoWindow, TChorusStart::Hop, Rate));
        a->tempoIn.reset(new_fvec(TChorusStart::Hop));
        a->tempoOut.reset(new_fvec(2));
        a->pvoc.reset(new_aubio_pvoc(TChorusStart::ChromaSize, TChorusStart::ChromaHop));
        a->pvocIn.reset(new_fvec(TChorusStart::ChromaHop));
        a->spectrum.reset(new_cvec(TChorusStart::ChromaSize));
        if (!a->tempo || !a->tempoIn || !a->tempoOut || !a->pvoc || !a->pvocIn || !a->spectrum ||
            a->tempoIn->length != TChorusStart::Hop ||
            a->pvocIn->length != TChorusStart::ChromaHop ||
            a->spectrum->length != TChorusStart::ChromaSize / 2 + 1)
            return nullptr;
        a->pitchClass.assign(a->spectrum->length, -1);
        for (uint_t bin = 1; bin < a->spectrum->length; ++bin) {
            const double hz = static_cast<double>(bin) * Rate / TChorusStart::ChromaSize;
            if (hz < LowHz || hz > HighHz)
                continue;
            const auto midi = std::lround(69 + 12 * std::log2(hz / 440));
            a->pitchClass[bin] = static_cast<int8_t>((midi % 12 + 12) % 12);
        }
        return a;
    }
};

TChorusStart::TChorusStart(int64_t segmentFrames)
    : segmentFrames_(segmentFrames), aubio_(TAubio::Make()) {
    hop_.reserve(ChromaHop);
}

TChorusStart::~TChorusStart() = default;

void TChorusStart::Add(std::span<const int16_t> interleaved) {
    if (!aubio_)
        return;
    for (size_t i = 0; i + 1 < interleaved.size(); i += Channels) {
        decimSum_ += static_cast<float>(interleaved[i] + interleaved[i + 1]);
        ++frames_;
        if (++decimCount_ < Decimation)
            continue;
        hop_.push_back(decimSum_ / (2.0f * Decimation * 32768.0f));
        decimSum_ = 0;
        decimCount_ = 0;
        if (hop_.size() == ChromaHop)
            Step();
    }
}

// One chroma hop: four beat-tracker steps, then the chroma of the window ending here.
void TChorusStart::Step() {
    TAubio& a = *aubio_;
    for (size_t at = 0; at < ChromaHop; at += Hop) {
        std::copy_n(hop_.begin() + static_cast<std::ptrdiff_t>(at), Hop, a.tempoIn->data);
        aubio_tempo_do(a.tempo.get(), a.tempoIn.get(), a.tempoOut.get());
        ++steps_;
        if (a.tempoOut->data[0] != 0) {
            // A beat: where aubio puts it, kept only when it lies in what was fed and after the
            // last one.
            const auto beat = static_cast<int64_t>(aubio_tempo_get_last(a.tempo.get()));
            if (beat >= 0 && beat <= steps_ * Hop && (beats_.empty() || beat > beats_.back()))
                beats_.push_back(beat);
        }
    }
    std::copy(hop_.begin(), hop_.end(), a.pvocIn->data);
    hop_.clear();
    aubio_pvoc_do(a.pvoc.get(), a.pvocIn.get(), a.spectrum.get());
    TChroma chroma{};
    for (uint_t bin = 0; bin < a.spectrum->length; ++bin) {
        const float norm = a.spectrum->norm[bin];
        if (a.pitchClass[bin] >= 0 && std::isfinite(norm))
            chroma[static_cast<size_t>(a.pitchClass[bin])] += norm * norm;
    }
    chroma_.push_back(chroma);
}

std::optional<int64_t> TChorusStart::Finish() {
    if (!aubio_ || frames_ <= segmentFrames_)
        return std::nullopt;
    // The beats on one grid: a tracker may follow half or twice the tempo in some sections (a
    // verse with a kick on every second beat, a bridge in eighths). At the typical interval, a gap
    // of several intervals is filled with beats, beats closer than 3/4 of it are dropped, and the
    // grid runs back to the track's start. Then every second beat while there are too many.
    if (beats_.size() < 2 * MinRunBeats)
        return std::nullopt;
    std::vector<int64_t> gaps;
    for (size_t k = 1; k < beats_.size(); ++k)
        gaps.push_back(beats_[k] - beats_[k - 1]);
    std::nth_element(gaps.begin(), gaps.begin() + static_cast<std::ptrdiff_t>(gaps.size() / 2),
                     gaps.end());
    const int64_t typical = gaps[gaps.size() / 2];
    if (typical <= 0)
        return std::nullopt;
    std::vector<int64_t> beats;
    for (int64_t b = beats_.front() - typical; b >= 0; b -= typical)
        beats.insert(beats.begin(), b);
    for (const int64_t b : beats_) {
        if (!beats.empty()) {
            const int64_t gap = b - beats.back();
            if (4 * gap < 3 * typical)
                continue;
            const int64_t missing = (gap + typical / 2) / typical - 1;
            const int64_t from = beats.back();
            for (int64_t m = 1; m <= missing; ++m)
                beats.push_back(from + gap * m / (missing + 1));
        }
        beats.push_back(b);
    }
    while (beats.size() > MaxBeats) {
        std::vector<int64_t> half;
        for (size_t i = 0; i < beats.size(); i += 2)
            half.push_back(beats[i]);
        beats = std::move(half);
    }
    if (beats.size() < 2 * MinRunBeats + 1)
        return std::nullopt;
    const size_t n = beats.size() - 1;

    // Chroma of every beat: the frames whose window centre lies in it.
    std::vector<TChroma> beat(n, TChroma{});
    for (size_t f = 0; f < chroma_.size(); ++f) {
        const auto centre = static_cast<int64_t>((f + 1) * ChromaHop) - ChromaSize / 2;
        const auto it = std::upper_bound(beats.begin(), beats.end(), centre);
        if (it == beats.begin() || it == beats.end())
            continue;
        const auto k = static_cast<size_t>(it - beats.begin() - 1);
        for (size_t c = 0; c < 12; ++c)
            beat[k][c] += chroma_[f][c];
    }
    // Each beat's chroma: magnitudes scaled to a peak of 1, compressed, less their mean, to unit
    // length (so the likeness of two beats is the correlation of their compressed chroma).
    for (TChroma& c : beat) {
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
    const int64_t trackFrames = frames_;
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

    // The bar's first beat: the phase where the chords change most, when it clearly leads.
    std::array<double, BarBeats> change{};
    for (size_t k = 1; k < n; ++k)
        change[k % BarBeats] += 1 - like(k - 1, k);
    std::array<size_t, BarBeats> order{};
    std::iota(order.begin(), order.end(), size_t{0});
    std::sort(order.begin(), order.end(),
              [&](size_t x, size_t y) { return change[x] > change[y]; });
    size_t start = best;
    if (change[order[0]] > ClearPhase * change[order[1]]) {
        const size_t phase = order[0];
        const size_t back = (best + BarBeats - phase) % BarBeats;
        start = back <= BarBeats / 2 || best + BarBeats - back >= n ? best - std::min(back, best)
                                                                    : best + BarBeats - back;
    }
    const int64_t frame = beats[start] * Decimation;
    return std::clamp<int64_t>(frame, 0, std::max<int64_t>(0, trackFrames - segmentFrames_));
}

} // namespace audio
