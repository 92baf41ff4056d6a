#include "tests/support/ReferenceLoudness.h"

#include "tests/support/RunCommand.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <type_traits>

namespace {

template <class Sample>
TReferenceLoudness Measure(std::span<const Sample> interleaved, unsigned rate) {
    constexpr unsigned Channels = 2;
    ebur128_state* st = ebur128_init(Channels, rate, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    if (!st)
        throw std::runtime_error("ebur128_init failed");
    TReferenceLoudness result{-std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity()};
    int added = 0;
    if constexpr (std::is_same_v<Sample, float>)
        added = ebur128_add_frames_float(st, interleaved.data(), interleaved.size() / Channels);
    else
        added = ebur128_add_frames_short(st, interleaved.data(), interleaved.size() / Channels);
    if (added == EBUR128_SUCCESS) {
        double lufs = 0;
        if (ebur128_loudness_global(st, &lufs) == EBUR128_SUCCESS)
            result.integratedLufs = lufs;
        double peak = 0;
        for (unsigned ch = 0; ch < Channels; ++ch) {
            double p = 0;
            if (ebur128_true_peak(st, ch, &p) == EBUR128_SUCCESS && p > peak)
                peak = p;
        }
        if (peak > 0)
            result.truePeakDbtp = 20 * std::log10(peak);
    }
    ebur128_destroy(&st);
    return result;
}

} // namespace

TReferenceLoudness ReferenceLoudness(std::span<const int16_t> interleaved) {
    return Measure(interleaved, 44100);
}

TReferenceLoudness ReferenceLoudness(std::span<const float> interleaved, unsigned rate) {
    return Measure(interleaved, rate);
}

TDecodedLoudness DecodedLoudness(const std::string& path) {
    TDecodedLoudness decoded;
    const TCommandResult probe =
        RunCommand("/usr/bin/ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries",
                                        "stream=sample_rate", "-of", "csv=p=0", path});
    EXPECT_EQ(probe.status, 0) << probe.err;
    decoded.rate = probe.status == 0 ? std::stoi(probe.out) : 44100;
    const TCommandResult r =
        RunCommand("/usr/bin/ffmpeg", {"-v", "error", "-i", path, "-ac", "2", "-f", "f32le", "-"});
    EXPECT_EQ(r.status, 0) << r.err;
    decoded.samples.resize(r.out.size() / sizeof(float));
    std::memcpy(decoded.samples.data(), r.out.data(), decoded.samples.size() * sizeof(float));
    for (const float s : decoded.samples)
        decoded.samplePeak = std::max(decoded.samplePeak, static_cast<double>(std::fabs(s)));
    decoded.reference = ReferenceLoudness(decoded.samples, static_cast<unsigned>(decoded.rate));
    return decoded;
}
