#include "tests/support/ReferenceLoudness.h"

#include <ebur128.h>

#include <cmath>
#include <limits>
#include <stdexcept>

TReferenceLoudness ReferenceLoudness(std::span<const int16_t> interleaved) {
    constexpr unsigned Channels = 2;
    ebur128_state* st = ebur128_init(Channels, 44100, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    if (!st)
        throw std::runtime_error("ebur128_init failed");
    TReferenceLoudness result{-std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity()};
    if (ebur128_add_frames_short(st, interleaved.data(), interleaved.size() / Channels) ==
        EBUR128_SUCCESS) {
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
