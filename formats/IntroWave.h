#pragma once
// The intro's WAV as the encoders over FFmpeg read it: the file open for reads by offset, and
// where its samples are (16-bit stereo at 44.1 kHz, else an error saying why). TError is the
// exception of the caller's layer; the layout reader's own error becomes one with its text.

#include "encoder/WaveLayout.h"
#include "platform/ReadAtFile.h"

#include <string>

inline constexpr int IntroWaveRate = 44100;
inline constexpr int IntroWaveChannels = 2;

template <class TError>
TWaveLayout IntroWaveLayout(const std::string& path, const TReadAtFile<TError>& input) {
    try {
        return ReadWaveLayout(
            path, input.Size(),
            [&](uint64_t offset, uint8_t* buffer, int32_t count) {
                return input.ReadAt(offset, buffer, count);
            },
            IntroWaveRate, IntroWaveChannels);
    } catch (const ELameError& e) {
        // The layout reader belongs to the MP3 encoder; the callers catch their own error.
        throw TError(e.Message());
    }
}
