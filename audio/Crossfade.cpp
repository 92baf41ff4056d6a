#include "audio/Crossfade.h"

#include "audio/Fades.h"
#include "audio/Leveller.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace audio {

namespace {

// Frames around a mix that go through the limiter with it: before, room for its 5 ms look-ahead
// (and the peak detector's taps), so a peak at the start of an overlap is met by a falling gain;
// after, a second, over which a gain the limiter lowered comes back (its release takes 150 ms)
// rather than stepping back up where the mix ends.
constexpr int64_t LimiterBefore = SampleRate / 100;
constexpr int64_t LimiterAfter = SampleRate;

size_t At(int64_t frame) {
    return static_cast<size_t>(frame * Channels);
}

} // namespace

TCrossfadeGains CrossfadeGains(int64_t i, int64_t n) {
    const double angle =
        std::numbers::pi / 2 * (static_cast<double>(i) + 0.5) / static_cast<double>(n);
    return {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
}

TCrossfade::TCrossfade(int overlapMs, int fadeInMs, int fadeOutMs, double ceilingDbtp, TSink sink)
    : overlapFrames_(FramesOfMs(std::max(overlapMs, 0))), longestFrames_(overlapFrames_),
      fadeInMs_(std::max(fadeInMs, 0)), fadeOutMs_(std::max(fadeOutMs, 0)),
      ceilingDbtp_(ceilingDbtp), sink_(std::move(sink)) {}

void TCrossfade::Emit(std::span<const int16_t> interleaved) {
    if (!interleaved.empty())
        sink_(interleaved);
}

void TCrossfade::AllowOverlaps(int64_t longestFrames) {
    longestFrames_ = std::max(overlapFrames_, longestFrames);
}

int64_t TCrossfade::Add(std::span<int16_t> segment, std::optional<int64_t> overlapFrames) {
    const int64_t frames = static_cast<int64_t>(segment.size()) / Channels;
    if (frames == 0)
        return 0;
    int64_t overlap = 0;
    if (first_) {
        ApplyFades(segment, fadeInMs_, 0);
        first_ = false;
    } else {
        overlap = std::min({heldOverlap_, frames / 2,
                            std::max<int64_t>(overlapFrames.value_or(overlapFrames_), 0)});
    }
    if (overlap > 0) {
        // The held end of the output, the overlap last, then the segment: the overlap and the
        // frames around it go through the limiter together, in floats, and come back into place.
        const int64_t held = static_cast<int64_t>(held_.size()) / Channels;
        const int64_t before = std::min(LimiterBefore, held - overlap);
        const int64_t after = std::min(LimiterAfter, frames - overlap);
        const int64_t from = held - overlap - before; // in held_
        std::vector<float> mix(At(before + overlap + after));
        constexpr float Unit = 1.0f / 32768;
        for (size_t k = 0; k < At(before); ++k)
            mix[k] = held_[At(from) + k] * Unit;
        for (int64_t i = 0; i < overlap; ++i) {
            const TCrossfadeGains g = CrossfadeGains(i, overlap);
            for (int ch = 0; ch < Channels; ++ch) {
                const size_t k = At(i) + static_cast<size_t>(ch);
                mix[At(before) + k] =
                    (held_[At(held - overlap) + k] * g.out + segment[k] * g.in) * Unit;
            }
        }
        for (size_t k = 0; k < At(after); ++k)
            mix[At(before + overlap) + k] = segment[At(overlap) + k] * Unit;
        std::vector<int16_t> limited(mix.size());
        LimitMix(mix, limited, ceilingDbtp_);
        // The mix takes the place of the segment's start, which now continues the output; the
        // held frames it was made of are gone.
        std::copy_n(limited.begin(), At(before), held_.begin() + static_cast<ptrdiff_t>(At(from)));
        std::copy(limited.begin() + static_cast<ptrdiff_t>(At(before)), limited.end(),
                  segment.begin());
        held_.resize(At(held - overlap));
    }
    // Held back from here: what the next overlap may take, with the limiter's look-ahead before it,
    // and what a fade-out would shape if this segment is the last.
    const int64_t keep =
        std::min(frames, std::max(std::min(longestFrames_, frames / 2) + LimiterBefore,
                                  std::min(FramesOfMs(fadeOutMs_), frames)));
    Emit(held_);
    Emit(segment.first(At(frames - keep)));
    held_.assign(segment.begin() + static_cast<ptrdiff_t>(At(frames - keep)), segment.end());
    heldOverlap_ = std::min(longestFrames_, frames / 2);
    lastFrames_ = frames;
    return overlap;
}

void TCrossfade::Finish() {
    const int64_t held = static_cast<int64_t>(held_.size()) / Channels;
    const int64_t fade = std::min({FramesOfMs(fadeOutMs_), lastFrames_, held});
    ApplyFades(std::span<int16_t>(held_).last(At(fade)), 0, fadeOutMs_);
    Emit(held_);
    held_.clear();
}

} // namespace audio
