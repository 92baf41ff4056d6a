#pragma once
// Loudness and true peak as libebur128 measures them: the yardstick the tests hold the program's
// own meter and limiter to.

#include <cstdint>
#include <span>

struct TReferenceLoudness {
    double integratedLufs; // minus infinity when the gate leaves nothing
    double truePeakDbtp;   // minus infinity for digital silence
};

// Stereo 44.1 kHz frames, interleaved.
TReferenceLoudness ReferenceLoudness(std::span<const int16_t> interleaved);
