#include "audio/Fades.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace audio {

namespace {

// Gain at frame i of a rise over n frames: 0 before the first frame, 1 after the last.
float Rise(int64_t i, int64_t n) {
    return static_cast<float>(
        0.5 -
        0.5 * std::cos(std::numbers::pi * (static_cast<double>(i) + 0.5) / static_cast<double>(n)));
}

void Scale(std::span<int16_t> interleaved, int64_t frame, float gain) {
    for (int ch = 0; ch < Channels; ++ch) {
        auto& s = interleaved[static_cast<size_t>(frame * Channels + ch)];
        s = static_cast<int16_t>(std::lrintf(s * gain));
    }
}

} // namespace

void ApplyFades(std::span<int16_t> interleaved, int fadeInMs, int fadeOutMs) {
    const int64_t frames = static_cast<int64_t>(interleaved.size()) / Channels;
    const int64_t in = std::min(FramesOfMs(std::max(fadeInMs, 0)), frames);
    const int64_t out = std::min(FramesOfMs(std::max(fadeOutMs, 0)), frames);
    for (int64_t i = 0; i < in; ++i)
        Scale(interleaved, i, Rise(i, in));
    for (int64_t i = 0; i < out; ++i)
        Scale(interleaved, frames - 1 - i, Rise(i, out));
}

} // namespace audio
