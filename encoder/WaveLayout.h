#pragma once
// The layout of a RIFF/WAVE file as the encoder needs it: where its samples are and whether they
// are what the encoder stream takes (16-bit PCM at the stream's rate and channel count). Walks the
// chunks after "WAVE": "fmt " first, then the "data" chunk, skipping any other chunk; honours the
// data chunk's size (cut to what the file holds).

#include "encoder/LameCoder.h"

#include <cstdint>
#include <functional>
#include <string>

struct TWaveLayout {
    // Byte offset of the first sample and the number of sample bytes.
    uint64_t dataOffset = 0;
    uint32_t dataSize = 0;
    uint16_t channels = 0;
    uint16_t blockAlign = 0;
};

// Reads up to count bytes from a byte offset of the file; returns how many were read.
using TWaveReadAt = std::function<int32_t(uint64_t offset, uint8_t* buffer, int32_t count)>;

// Reads the layout of the WAVE file `name` of fileSize bytes, for an encoder stream of sampleRate
// Hz taking `channels` channels. Throws ELameError saying why a file cannot be encoded (its sample
// rate, its sample size, its format, its channels, or a broken chunk list).
TWaveLayout ReadWaveLayout(const std::string& name, uint64_t fileSize, const TWaveReadAt& read,
                           uint32_t sampleRate, uint16_t channels);
