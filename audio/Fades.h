#pragma once
// Fades at both ends of a segment, on a raised-cosine curve: the gain rises as
// (1 - cos(pi t / T)) / 2 over the fade-in time T and falls the same way over the fade-out time.
// The curve starts and ends with zero slope, so neither end clicks. Fades longer than the segment
// are cut to it; a fade-in and a fade-out that overlap multiply.

#include "audio/AudioFormat.h"

#include <span>

namespace audio {

void ApplyFades(std::span<int16_t> interleaved, int fadeInMs, int fadeOutMs);

} // namespace audio
