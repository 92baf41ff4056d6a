#include "audio/MusicFeatures.h"

#include "platform/SharedLibrary.h"

#include <aubio/aubio.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <string>

namespace audio {

namespace {

constexpr int OnsetBands = 16;
constexpr double OnsetLowHz = 40;
constexpr double ChromaLowHz = 55;
constexpr double ChromaHighHz = 2500;
constexpr double FlatLowHz = 300;
constexpr int FlatGroup = 28;     // bins of about 75 Hz
constexpr double FlatShare = 0.5; // of the power the groups must carry for a flatness
constexpr double ShapeLowHz = 80;

// aubio, opened by the first analysis rather than linked: with the FFT and sound file libraries it
// pulls in it would cost every run, though only the start modes that analyse the music use it.
#define VOZODAZ_AUBIO_FUNCTIONS(X)                                                                 \
    X(new_aubio_fft)                                                                               \
    X(del_aubio_fft)                                                                               \
    X(aubio_fft_do_complex)                                                                        \
    X(new_fvec)                                                                                    \
    X(del_fvec)

struct TAubio {
#define VOZODAZ_AUBIO_MEMBER(function) decltype(&::function) function = nullptr;
    VOZODAZ_AUBIO_FUNCTIONS(VOZODAZ_AUBIO_MEMBER)
#undef VOZODAZ_AUBIO_MEMBER
    std::string failure; // why it cannot be used; empty when every function is there
};

const TAubio& Aubio() {
    static const TAubio aubio = [] {
        TAubio opened;
        TSharedLibraryTable library;
        library.Open({"libaubio.so.5"});
#define VOZODAZ_AUBIO_BIND(function) library.Bind(opened.function, #function);
        VOZODAZ_AUBIO_FUNCTIONS(VOZODAZ_AUBIO_BIND)
#undef VOZODAZ_AUBIO_BIND
        opened.failure = library.Failure();
        return opened;
    }();
    return aubio;
}

// Only for objects made through a usable table.
struct TAubioFree {
    void operator()(aubio_fft_t* p) const { Aubio().del_aubio_fft(p); }
    void operator()(fvec_t* p) const { Aubio().del_fvec(p); }
};
template <class T> using TAubioPtr = std::unique_ptr<T, TAubioFree>;

std::vector<float> Hann(int n) {
    std::vector<float> w(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        w[static_cast<size_t>(i)] =
            static_cast<float>(0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / n));
    return w;
}

// Power per bin 0..n/2 of aubio's packed real/imaginary spectrum of n points.
void PowerOf(const fvec_t& spectrum, std::vector<float>& power) {
    const uint_t n = spectrum.length;
    const float* c = spectrum.data;
    power[0] = c[0] * c[0];
    for (uint_t i = 1; i < n / 2; ++i)
        power[i] = c[i] * c[i] + c[n - i] * c[n - i];
    power[n / 2] = c[n / 2] * c[n / 2];
}

// The power gain of BS.1770's K-weighting (a high shelf of about +4 dB above 1.7 kHz, then a
// high-pass at 38 Hz; see Loudness.cpp) at a frequency.
double KWeight(double hz) {
    auto gain = [](double f0, double q, double vh, double vb, bool pass, double f) {
        const double k = std::tan(std::numbers::pi * f0 / SampleRate);
        const double a0 = 1 + k / q + k * k;
        const double b0 = pass ? 1 : (vh + vb * k / q + k * k) / a0;
        const double b1 = pass ? -2 : 2 * (k * k - vh) / a0;
        const double b2 = pass ? 1 : (vh - vb * k / q + k * k) / a0;
        const double a1 = 2 * (k * k - 1) / a0, a2 = (1 - k / q + k * k) / a0;
        const std::complex<double> z = std::polar(1.0, -2 * std::numbers::pi * f / SampleRate);
        return std::norm((b0 + b1 * z + b2 * z * z) / (1.0 + a1 * z + a2 * z * z));
    };
    const double vh = std::pow(10.0, 3.999843853973347 / 20);
    return gain(1681.974450955533, 0.7071752369554196, vh, std::pow(vh, 0.4996667741545416), false,
                hz) *
           gain(38.13547087602444, 0.5003270373238773, 0, 0, true, hz);
}

// The loudness of a mean square of the downmix, as the two equal channels it stands for.
double LufsOf(double meanSquare) {
    return meanSquare > 0 ? -0.691 + 10 * std::log10(2 * meanSquare)
                          : -std::numeric_limits<double>::infinity();
}

} // namespace

struct TMusicFeatures::TFft {
    TAubioPtr<aubio_fft_t> onsetFft, chromaFft;
    TAubioPtr<fvec_t> onsetIn, onsetOut, chromaIn, chromaOut;
    std::vector<float> onsetWindow = Hann(OnsetSize), chromaWindow = Hann(ChromaSize);
    std::vector<float> onsetPower = std::vector<float>(OnsetSize / 2 + 1);
    std::vector<float> chromaPower = std::vector<float>(ChromaSize / 2 + 1);
    std::vector<int> onsetBand;     // of every onset bin, -1 below the lowest band
    std::vector<int8_t> pitchClass; // of every chroma bin, -1 outside the chroma's range
    std::vector<int8_t> shapeBand;  // of every chroma bin, -1 below the lowest band
    std::vector<float> kWeight;     // of every chroma bin, with the scale of a mean square
    size_t flatFirst = 0;

    static std::unique_ptr<TFft> Make() {
        const TAubio& aubio = Aubio();
        if (!aubio.failure.empty())
            return nullptr;
        auto f = std::make_unique<TFft>();
        f->onsetFft.reset(aubio.new_aubio_fft(OnsetSize));
        f->chromaFft.reset(aubio.new_aubio_fft(ChromaSize));
        f->onsetIn.reset(aubio.new_fvec(OnsetSize));
        f->onsetOut.reset(aubio.new_fvec(OnsetSize));
        f->chromaIn.reset(aubio.new_fvec(ChromaSize));
        f->chromaOut.reset(aubio.new_fvec(ChromaSize));
        if (!f->onsetFft || !f->chromaFft || !f->onsetIn || !f->onsetOut || !f->chromaIn ||
            !f->chromaOut || f->onsetIn->length != OnsetSize || f->onsetOut->length != OnsetSize ||
            f->chromaIn->length != ChromaSize || f->chromaOut->length != ChromaSize)
            return nullptr;
        const double nyquist = Rate / 2;
        f->onsetBand.assign(OnsetSize / 2 + 1, -1);
        for (int bin = 1; bin <= OnsetSize / 2; ++bin) {
            const double hz = bin * Rate / OnsetSize;
            if (hz >= OnsetLowHz)
                f->onsetBand[static_cast<size_t>(bin)] = std::min(
                    OnsetBands - 1, static_cast<int>(OnsetBands * std::log(hz / OnsetLowHz) /
                                                     std::log(nyquist / OnsetLowHz)));
        }
        f->pitchClass.assign(ChromaSize / 2 + 1, -1);
        f->shapeBand.assign(ChromaSize / 2 + 1, -1);
        f->kWeight.assign(ChromaSize / 2 + 1, 0);
        // A mean square from the power of a Hann-windowed spectrum (Parseval; the window's mean
        // square is 3/8), counting both halves of the spectrum.
        const double scale = 2.0 / (ChromaSize * 0.375 * ChromaSize);
        for (int bin = 1; bin < ChromaSize / 2; ++bin) {
            const double hz = bin * Rate / ChromaSize;
            f->kWeight[static_cast<size_t>(bin)] = static_cast<float>(KWeight(hz) * scale);
            if (hz >= ShapeLowHz)
                f->shapeBand[static_cast<size_t>(bin)] = static_cast<int8_t>(std::min(
                    ShapeBands - 1, static_cast<int>(ShapeBands * std::log(hz / ShapeLowHz) /
                                                     std::log(nyquist / ShapeLowHz))));
            if (hz < ChromaLowHz || hz > ChromaHighHz)
                continue;
            const auto midi = std::lround(69 + 12 * std::log2(hz / 440));
            f->pitchClass[static_cast<size_t>(bin)] = static_cast<int8_t>((midi % 12 + 12) % 12);
        }
        f->flatFirst = static_cast<size_t>(FlatLowHz * ChromaSize / Rate);
        return f;
    }
};

TMusicFeatures::TMusicFeatures() : fft_(TFft::Make()), ring_(2 * ChromaSize, 0.0f) {}

TMusicFeatures::~TMusicFeatures() = default;

bool TMusicFeatures::Usable() const {
    return fft_ != nullptr;
}

std::string MusicLibraryProblem() {
    return Aubio().failure;
}

double TMusicFeatures::OnsetTime(double k) {
    // The rise between two steps is felt most where the window weighs most: around the middle of
    // the window of the later step; an attack shows there a little after it begins (half a step,
    // measured on drums and notes of a known grid).
    return (k + 1) * OnsetHop - OnsetSize / 2.0 + OnsetHop / 2.0;
}

void TMusicFeatures::Add(std::span<const int16_t> interleaved) {
    if (!fft_ || finished_)
        return;
    constexpr float Scale = 1.0f / (2.0f * Decimation * 32768.0f);
    size_t i = 0;
    const size_t end = interleaved.size() - interleaved.size() % Channels;
    // Whole groups of Decimation frames at once, where the last call left none begun.
    while (i < end) {
        if (decimCount_ == 0 && end - i >= size_t{Decimation} * Channels) {
            int sum = 0;
            for (size_t k = 0; k < size_t{Decimation} * Channels; ++k)
                sum += interleaved[i + k];
            i += size_t{Decimation} * Channels;
            frames_ += Decimation;
            Sample(static_cast<float>(sum) * Scale);
            continue;
        }
        decimSum_ += static_cast<float>(interleaved[i] + interleaved[i + 1]);
        i += Channels;
        ++frames_;
        if (++decimCount_ < Decimation)
            continue;
        Sample(decimSum_ * Scale);
        decimSum_ = 0;
        decimCount_ = 0;
    }
}

void TMusicFeatures::Sample(float v) {
    const auto at = static_cast<size_t>(written_ % ChromaSize);
    ring_[at] = v;
    ring_[at + ChromaSize] = v;
    ++written_;
    hopPower_ += static_cast<double>(v) * v;
    if (written_ % OnsetHop == 0)
        OnsetStep();
    if (written_ % ChromaHop == 0)
        ChromaStep();
}

// The last n samples, windowed, into in (zeros before the track's start).
static void Windowed(const std::vector<float>& ring, int64_t written, const std::vector<float>& w,
                     fvec_t& in) {
    const auto n = static_cast<int64_t>(w.size());
    constexpr int64_t Size = TMusicFeatures::ChromaSize;
    const auto from = static_cast<size_t>(((written - n) % Size + Size) % Size);
    const float* src = ring.data() + from;
    if (written < n) {
        const auto missing = static_cast<size_t>(n - written);
        std::fill_n(in.data, missing, 0.0f);
        for (auto i = missing; i < w.size(); ++i)
            in.data[i] = src[i] * w[i];
        return;
    }
    for (size_t i = 0; i < w.size(); ++i)
        in.data[i] = src[i] * w[i];
}

void TMusicFeatures::OnsetStep() {
    TFft& f = *fft_;
    Windowed(ring_, written_, f.onsetWindow, *f.onsetIn);
    Aubio().aubio_fft_do_complex(f.onsetFft.get(), f.onsetIn.get(), f.onsetOut.get());
    PowerOf(*f.onsetOut, f.onsetPower);
    std::array<float, OnsetBands> bands{};
    for (size_t bin = 1; bin < f.onsetPower.size(); ++bin)
        if (f.onsetBand[bin] >= 0)
            bands[static_cast<size_t>(f.onsetBand[bin])] += f.onsetPower[bin];
    float rise = 0;
    const bool first = bandsBefore_.empty();
    bandsBefore_.resize(OnsetBands);
    for (size_t b = 0; b < OnsetBands; ++b) {
        const float level = std::isfinite(bands[b]) ? std::log1p(100.0f * bands[b]) : 0.0f;
        if (!first)
            rise += std::max(0.0f, level - bandsBefore_[b]);
        bandsBefore_[b] = level;
    }
    onset_.push_back(rise);
}

void TMusicFeatures::ChromaStep() {
    TFft& f = *fft_;
    Windowed(ring_, written_, f.chromaWindow, *f.chromaIn);
    Aubio().aubio_fft_do_complex(f.chromaFft.get(), f.chromaIn.get(), f.chromaOut.get());
    std::vector<float>& p = f.chromaPower;
    PowerOf(*f.chromaOut, p);
    for (float& v : p)
        if (!std::isfinite(v))
            v = 0;
    TChroma chroma{};
    std::array<double, ShapeBands> bands{};
    double weighted = 0;
    for (size_t bin = 1; bin + 1 < p.size(); ++bin) {
        if (f.pitchClass[bin] >= 0)
            chroma[static_cast<size_t>(f.pitchClass[bin])] += p[bin];
        if (f.shapeBand[bin] >= 0)
            bands[static_cast<size_t>(f.shapeBand[bin])] += p[bin];
        weighted += static_cast<double>(p[bin]) * f.kWeight[bin];
    }
    chroma_.push_back(chroma);
    // Flatness: the geometric over the arithmetic mean of the groups' power, where the groups
    // carry most of the sound (below them, a bass alone over a noise floor is not noise).
    double logSum = 0, sum = 0, all = 0;
    int groups = 0;
    for (size_t g = f.flatFirst; g + FlatGroup < p.size(); g += FlatGroup) {
        double power = 1e-12;
        for (size_t bin = g; bin < g + FlatGroup; ++bin)
            power += p[bin];
        logSum += std::log(power);
        sum += power;
        ++groups;
    }
    for (const float v : p)
        all += v;
    flatness_.push_back(groups > 0 && sum >= FlatShare * all
                            ? static_cast<float>(std::exp(logSum / groups) / (sum / groups))
                            : 0.0f);
    power_.push_back(static_cast<float>(hopPower_ / ChromaHop));
    hopPower_ = 0;
    // The block the spectrum's middle lies in.
    const int64_t middle = written_ - ChromaSize / 2;
    if (middle < 0)
        return;
    const auto block = static_cast<size_t>(middle / BlockSamples);
    if (blockSums_.size() <= block)
        blockSums_.resize(block + 1);
    TBlockSum& b = blockSums_[block];
    b.meanSquare += weighted;
    for (size_t k = 0; k < ShapeBands; ++k)
        b.bands[k] += bands[k];
    ++b.spectra;
}

void TMusicFeatures::Finish() {
    if (finished_)
        return;
    finished_ = true;
    const auto blocks = static_cast<size_t>(written_ / BlockSamples);
    blockSums_.resize(blocks);
    for (size_t b = 0; b < blocks; ++b) {
        // A block without a spectrum of its own (at the track's start) takes the next one's.
        size_t from = b;
        while (from + 1 < blocks && blockSums_[from].spectra == 0)
            ++from;
        const TBlockSum& s = blockSums_[from];
        const double meanSquare = s.spectra > 0 ? s.meanSquare / s.spectra : 0;
        blockLufs_.push_back(static_cast<float>(LufsOf(meanSquare)));
        TShape shape{};
        float mean = 0;
        for (size_t k = 0; k < ShapeBands; ++k) {
            shape[k] = static_cast<float>(10 * std::log10(s.bands[k] + 1e-9));
            mean += shape[k];
        }
        for (float& v : shape)
            v -= mean / ShapeBands;
        shapes_.push_back(shape);
    }
    blockSums_.clear();
    blockSums_.shrink_to_fit();
}

double TMusicFeatures::TrackLufs() const {
    double sum = 0;
    int count = 0;
    for (const float l : blockLufs_)
        if (l > -70) {
            sum += std::pow(10.0, l / 10);
            ++count;
        }
    if (count == 0)
        return -std::numeric_limits<double>::infinity();
    const double gate = 10 * std::log10(sum / count) - 10;
    sum = 0;
    count = 0;
    for (const float l : blockLufs_)
        if (l > -70 && l > gate) {
            sum += std::pow(10.0, l / 10);
            ++count;
        }
    return 10 * std::log10(sum / count);
}

} // namespace audio
