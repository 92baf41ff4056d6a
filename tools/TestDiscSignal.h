#pragma once
// The audio that make-test-disc puts on each track, so a test can compute the exact bytes it
// expects and tell by frequency which track a piece of audio came from.
//
// Track number k (as numbered on the disc, the first track may be above 1) carries a sine of
// 200 + 100 * k Hz, amplitude half full scale (16384) unless the image was asked for another level,
// the same on both channels, starting at phase 0 on the track's first sector (INDEX 01). Pregaps
// (INDEX 00) are silence.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace TestDiscSignal {

inline constexpr int SampleRate = 44100;
inline constexpr int Amplitude = 16384;
inline constexpr int BytesPerFrame = 4;
inline constexpr int BytesPerSector = 2352;
inline constexpr int FramesPerSector = BytesPerSector / BytesPerFrame;

inline int Frequency(int trackNumber) {
    return 200 + 100 * trackNumber;
}

// How loud a track is: the peak of its sine, and of a white hiss under it (none by default; the
// hiss depends only on the track number and the frame, so any piece can be computed alone).
struct TLevel {
    double amplitude = Amplitude;
    double hiss = 0;
};

// The sample of both channels at a stereo frame counted from the track's start.
inline int16_t Sample(int trackNumber, uint64_t frame, const TLevel& level = {}) {
    const double pi = 3.14159265358979323846;
    // The frequency is a whole number of hertz, so the phase repeats every second: reduce it
    // first, and long tracks keep full precision.
    const uint64_t step = (frame % SampleRate) * static_cast<uint64_t>(Frequency(trackNumber));
    const double phase = 2.0 * pi * static_cast<double>(step % SampleRate) / SampleRate;
    double value = level.amplitude * std::sin(phase);
    if (level.hiss > 0) {
        // splitmix64 of the track and frame, to a number in [-1, 1).
        uint64_t z = (static_cast<uint64_t>(trackNumber) << 48 ^ frame) + 0x9E3779B97F4A7C15u;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        z ^= z >> 31;
        value += level.hiss * (static_cast<double>(z >> 11) / 4503599627370496.0 - 1);
    }
    return static_cast<int16_t>(std::clamp(std::lround(value), -32768L, 32767L));
}

// Fills count bytes of the track's PCM (16-bit little-endian, left then right) from a byte
// offset into the track.
inline void Fill(int trackNumber, uint64_t offset, uint8_t* out, size_t count,
                 const TLevel& level = {}) {
    size_t i = 0;
    while (i < count) {
        const uint64_t at = offset + i;
        const auto sample = static_cast<uint16_t>(Sample(trackNumber, at / BytesPerFrame, level));
        const uint8_t bytes[BytesPerFrame] = {
            static_cast<uint8_t>(sample & 0xFF), static_cast<uint8_t>(sample >> 8),
            static_cast<uint8_t>(sample & 0xFF), static_cast<uint8_t>(sample >> 8)};
        for (uint64_t b = at % BytesPerFrame; b < BytesPerFrame && i < count; ++b) {
            out[i++] = bytes[b];
        }
    }
}

} // namespace TestDiscSignal
