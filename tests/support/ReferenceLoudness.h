#pragma once
// Loudness and true peak as libebur128 measures them: the yardstick the tests hold the program's
// own meter and limiter to.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct TReferenceLoudness {
    double integratedLufs; // minus infinity when the gate leaves nothing
    double truePeakDbtp;   // minus infinity for digital silence
};

// Stereo 44.1 kHz frames, interleaved.
TReferenceLoudness ReferenceLoudness(std::span<const int16_t> interleaved);

// The same of a file of any format as FFmpeg's decoder (the ffmpeg command line) gives it, at its
// own rate and as floats (a lossy decoder's overshoot above full scale counts), with the largest
// decoded sample. Fails the calling test when the file does not decode.
struct TDecodedLoudness {
    TReferenceLoudness reference;
    double samplePeak = 0; // full scale 1.0
    int rate = 0;
    std::vector<float> samples; // interleaved stereo
};
TDecodedLoudness DecodedLoudness(const std::string& path);

// Interleaved stereo floats at rate.
TReferenceLoudness ReferenceLoudness(std::span<const float> interleaved, unsigned rate);
