#pragma once
// Decodes an MP3 file with libmpg123 (an independent decoder), gapless: the encoder's delay and
// padding are trimmed when the file's LAME tag names them.

#include <cstdint>
#include <string>
#include <vector>

struct TDecodedMp3 {
    bool ok = false;
    long rate = 0;
    int channels = 0;
    std::vector<int16_t> samples; // interleaved
    size_t Frames() const {
        return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0;
    }
};

TDecodedMp3 DecodeMp3(const std::string& path);

// Frequency of a channel's sine over [firstFrame, firstFrame + frames), from its zero crossings.
double EstimateFrequency(const TDecodedMp3& audio, size_t firstFrame, size_t frames,
                         int channel = 0);
