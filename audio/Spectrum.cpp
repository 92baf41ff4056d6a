#include "audio/Spectrum.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace audio {

TSpectrum::TSpectrum(double sampleRate)
    : window_(FftSize), twiddle_(FftSize / 2), reversed_(FftSize), data_(FftSize) {
    for (size_t i = 0; i < FftSize; ++i)
        window_[i] = static_cast<float>(
            0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / FftSize));
    for (size_t i = 0; i < FftSize / 2; ++i)
        twiddle_[i] = std::polar(
            1.0f, static_cast<float>(-2 * std::numbers::pi * static_cast<double>(i) / FftSize));
    int bits = 0;
    while ((size_t{1} << bits) < FftSize)
        ++bits;
    for (size_t i = 0; i < FftSize; ++i) {
        size_t r = 0;
        for (int b = 0; b < bits; ++b)
            r |= ((i >> b) & 1) << (bits - 1 - b);
        reversed_[i] = r;
    }
    const double low = 80, high = 5000;
    for (int b = 0; b <= Bands; ++b) {
        const double f = low * std::pow(high / low, static_cast<double>(b) / Bands);
        edges_[b] =
            std::clamp<size_t>(static_cast<size_t>(f * FftSize / sampleRate), 1, FftSize / 2);
    }
    for (int b = 1; b <= Bands; ++b) // every band at least one bin wide
        edges_[b] = std::max(edges_[b], edges_[b - 1] + 1);
}

void TSpectrum::Fft() {
    for (size_t i = 0; i < FftSize; ++i)
        if (i < reversed_[i])
            std::swap(data_[i], data_[reversed_[i]]);
    for (size_t len = 2; len <= FftSize; len *= 2) {
        const size_t step = FftSize / len;
        for (size_t start = 0; start < FftSize; start += len)
            for (size_t k = 0; k < len / 2; ++k) {
                const auto t = twiddle_[k * step] * data_[start + k + len / 2];
                data_[start + k + len / 2] = data_[start + k] - t;
                data_[start + k] += t;
            }
    }
}

TSpectrum::TShape TSpectrum::Shape(std::span<const float> samples) {
    for (size_t i = 0; i < FftSize; ++i)
        data_[i] = {i < samples.size() ? samples[i] * window_[i] : 0.0f, 0.0f};
    Fft();
    TShape shape{};
    float mean = 0;
    for (int b = 0; b < Bands; ++b) {
        float energy = 0;
        for (size_t k = edges_[b]; k < edges_[b + 1]; ++k)
            energy += std::norm(data_[k]);
        shape[b] = 10 * std::log10(energy + 1e-9f);
        mean += shape[b];
    }
    mean /= Bands;
    for (auto& v : shape)
        v -= mean;
    return shape;
}

} // namespace audio
