#pragma once
// A total length for the intro: how many sample frames every track gives so that the intro, its
// joins overlapping as the crossfade mixer overlaps them, lasts exactly the total. Pure arithmetic
// on frame counts: the job asks it before the capture and again before every track, with the
// tracks already read fixed at what they gave.

#include <cstdint>
#include <optional>
#include <vector>

// A segment shorter than this, in seconds, is refused when a total would give it.
inline constexpr int MinTotalShareSeconds = 3;

// One track of the intro, in the intro's order.
struct TTotalTrack {
    // The most frames the track can give from where its segment starts (0: none, a data track or
    // one shorter than the offset; it has no segment and no join).
    int64_t available = 0;
    // Its own length, kept (up to what it has) rather than a share of the total.
    std::optional<int64_t> frames;
};

// What a total gives every track.
struct TTotalShares {
    std::vector<int64_t> frames; // per track, in the order given
    int64_t introFrames = 0;     // the intro they make: their sum less the overlaps of the joins
};

// The intro that segments of these lengths make when every join between two segments that give
// something overlaps by overlapFrames, at most half of either segment (as audio::TCrossfade does).
int64_t IntroFramesOf(const std::vector<int64_t>& segments, int64_t overlapFrames);

// Shares totalFrames among the tracks. A track with its own length keeps it (up to what it has);
// the others share the rest evenly: each gets a level L or L + 1 frames, the extra frames going to
// the first tracks in order, and a track that has less than its share gives all it has while the
// others take up the rest, so that the intro lasts totalFrames exactly. Where the tracks cannot
// give that much, every track gives all it has (introFrames is then less than totalFrames); where
// the own lengths alone make more, every other track gives one frame.
TTotalShares ShareTotal(int64_t totalFrames, int64_t overlapFrames,
                        const std::vector<TTotalTrack>& tracks);

// The share of the total that every track without its own length would get (the smallest, where
// shares differ by the remainder's frame) if every track that gives anything were long enough;
// nullopt when no such track is left to share.
std::optional<int64_t> EvenShare(int64_t totalFrames, int64_t overlapFrames,
                                 const std::vector<TTotalTrack>& tracks);
