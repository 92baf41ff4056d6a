#pragma once
// Reads a finished intro of any of its formats back through FFmpeg's decoders, as a player would
// hear it: what the promises about its sound (its true peak, its ReplayGain) are measured on.
// The samples come as interleaved stereo floats (full scale 1.0; a lossy decoder may go beyond
// it) at 44.1 kHz, the intro's own rate: an Opus stream's 48 kHz is resampled.

#include <functional>
#include <span>
#include <string>

// Hands every decoded piece to sink, in order. Throws EAvError (formats/AvCoder.h) naming path
// when the file cannot be opened or decoded.
void DecodeIntroFile(const std::string& path,
                     const std::function<void(std::span<const float> interleaved)>& sink);
