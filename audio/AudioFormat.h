#pragma once
// The one PCM format of the program: 44100 Hz, 16-bit signed samples, two interleaved channels.
// Buffers of this layer are spans of int16_t with the channels interleaved (left, right, ...).

#include <cstdint>
#include <cstddef>

namespace audio {

inline constexpr int SampleRate = 44100;
inline constexpr int Channels = 2;
inline constexpr int64_t BytesPerFrame = 4;

// Frames in a time given in milliseconds, rounded down.
constexpr int64_t FramesOfMs(int64_t ms) {
    return ms * SampleRate / 1000;
}

} // namespace audio
