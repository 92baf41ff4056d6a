#pragma once
// Joins the segments of an intro with overlapping crossfades: the end of each segment sounds
// together with the start of the next, the one falling on a cosine while the other rises on a
// sine, so that the sum of their powers stays constant through the overlap (no dip in the middle
// for unrelated music). The mixed part goes through the look-ahead limiter, so no overlap lifts a
// peak above the ceiling. The segments are handed over whole and in order; the output is handed on
// as soon as it is final, and what is held back is bounded by the overlap and the fade-out, never
// a whole intro.
//
// An overlap is at most half of either segment it joins: a short segment gives each neighbour at
// most half its length, so no segment is overlapped on both sides at once and no three sound
// together. Fades belong to the intro's outer ends: the fade-in shapes the first segment's start
// (cut to its length), the fade-out the intro's last part (cut to the last segment's length).

#include "audio/AudioFormat.h"

#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace audio {

// Longest overlap, in milliseconds.
inline constexpr int MaxCrossfadeMs = 10000;

// Gains of the outgoing and the incoming segment at frame i of an overlap of n frames: cos and sin
// of a quarter turn times (i + 0.5) / n, whose squares add up to one.
struct TCrossfadeGains {
    float out;
    float in;
};
TCrossfadeGains CrossfadeGains(int64_t i, int64_t n);

class TCrossfade {
  public:
    // Receives the finished intro in order, in pieces of any size (whole frames).
    using TSink = std::function<void(std::span<const int16_t> interleaved)>;

    // overlapMs: the overlap of every join (0: the segments follow each other); fadeInMs and
    // fadeOutMs: the intro's outer fades; ceilingDbtp: the true peak the mixed parts keep to.
    TCrossfade(int overlapMs, int fadeInMs, int fadeOutMs, double ceilingDbtp, TSink sink);

    // Lets a join overlap by up to longestFrames when Add asks for it (the held-back end of every
    // segment grows to match).
    void AllowOverlaps(int64_t longestFrames);

    // Adds the next segment, which may be changed in place. Returns the frames of its start that
    // were mixed with the end of the segment before (0 for the first): the overlap given, else the
    // common one, at most half of either segment and what AllowOverlaps allows.
    int64_t Add(std::span<int16_t> segment, std::optional<int64_t> overlapFrames = std::nullopt);
    // Hands on what was held back, with the fade-out. Nothing may be added after it.
    void Finish();

  private:
    void Emit(std::span<const int16_t> interleaved);

    int64_t overlapFrames_;
    int64_t longestFrames_; // the longest overlap a join may ask for
    int fadeInMs_;
    int fadeOutMs_;
    double ceilingDbtp_;
    TSink sink_;
    bool first_ = true;
    // The end of the output so far, not yet handed on: at least the overlap the last segment can
    // give the next, with the limiter's look-ahead before it, and the part a fade-out would shape.
    std::vector<int16_t> held_;
    int64_t heldOverlap_ = 0; // the overlap the last segment can give: at most half of it
    int64_t lastFrames_ = 0;  // frames of the last segment
};

} // namespace audio
