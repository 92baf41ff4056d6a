#include "job/IntroTotal.h"

#include <algorithm>

int64_t IntroFramesOf(const std::vector<int64_t>& segments, int64_t overlapFrames) {
    int64_t frames = 0;
    int64_t last = 0; // the last segment that gave something
    for (const int64_t segment : segments) {
        if (segment <= 0)
            continue;
        frames += segment;
        if (last > 0)
            frames -= std::min({overlapFrames, last / 2, segment / 2});
        last = segment;
    }
    return frames;
}

namespace {

// The shares when the tracks that share (free) have been given m frames between them, one at a
// time in track order, round after round, each up to what it has: every free track gets
// min(available, L) and the first ones that have more get one frame over. m from the number of
// free tracks (one frame each) to all they have.
std::vector<int64_t> SharesAt(int64_t m, const std::vector<TTotalTrack>& tracks,
                              const std::vector<size_t>& free, std::vector<int64_t> shares) {
    auto given = [&](int64_t level) {
        int64_t sum = 0;
        for (const size_t i : free)
            sum += std::min(tracks[i].available, level);
        return sum;
    };
    // The highest level L with given(L) <= m.
    int64_t low = 1;
    int64_t high = 1;
    for (const size_t i : free)
        high = std::max(high, tracks[i].available);
    while (low < high) {
        const int64_t mid = low + (high - low + 1) / 2;
        if (given(mid) <= m)
            low = mid;
        else
            high = mid - 1;
    }
    int64_t rest = m - given(low);
    for (const size_t i : free) {
        shares[i] = std::min(tracks[i].available, low);
        if (rest > 0 && tracks[i].available > low) {
            ++shares[i];
            --rest;
        }
    }
    return shares;
}

} // namespace

TTotalShares ShareTotal(int64_t totalFrames, int64_t overlapFrames,
                        const std::vector<TTotalTrack>& tracks) {
    const int64_t overlap = std::max<int64_t>(overlapFrames, 0);
    std::vector<int64_t> shares(tracks.size(), 0);
    std::vector<size_t> free;
    int64_t most = 0; // what the free tracks have between them
    for (size_t i = 0; i < tracks.size(); ++i) {
        const int64_t available = std::max<int64_t>(tracks[i].available, 0);
        if (tracks[i].frames)
            shares[i] = std::clamp<int64_t>(*tracks[i].frames, 0, available);
        else if (available > 0) {
            free.push_back(i);
            most += available;
        }
    }
    auto result = [&](std::vector<int64_t> frames) {
        const int64_t intro = IntroFramesOf(frames, overlap);
        return TTotalShares{std::move(frames), intro};
    };
    if (free.empty())
        return result(shares);
    // Giving a free track one frame more changes the intro by -1, 0 or +1 frame (the two joins it
    // takes part in may each overlap one frame more), and every free track gives at least one
    // frame throughout, so the joins stay where they are. Between a count of frames that makes the
    // intro too short and one that makes it too long there is thus one that makes it exact: it is
    // found by halving, keeping the one end short and the other long.
    int64_t low = static_cast<int64_t>(free.size());
    int64_t high = most;
    std::vector<int64_t> at = SharesAt(low, tracks, free, shares);
    if (IntroFramesOf(at, overlap) >= totalFrames)
        return result(std::move(at));
    at = SharesAt(high, tracks, free, shares);
    if (IntroFramesOf(at, overlap) <= totalFrames)
        return result(std::move(at));
    while (high - low > 1) {
        const int64_t mid = low + (high - low) / 2;
        at = SharesAt(mid, tracks, free, shares);
        const int64_t intro = IntroFramesOf(at, overlap);
        if (intro == totalFrames)
            return result(std::move(at));
        if (intro < totalFrames)
            low = mid;
        else
            high = mid;
    }
    // Not reached: adjacent counts differ by at most one frame of intro.
    return result(SharesAt(low, tracks, free, shares));
}

std::optional<int64_t> EvenShare(int64_t totalFrames, int64_t overlapFrames,
                                 const std::vector<TTotalTrack>& tracks) {
    // Long enough: no segment ever needs more than the total and all its overlaps.
    const int64_t enough =
        std::max<int64_t>(totalFrames, 1) +
        static_cast<int64_t>(tracks.size()) * std::max<int64_t>(overlapFrames, 0);
    std::vector<TTotalTrack> longEnough = tracks;
    for (TTotalTrack& track : longEnough)
        if (track.available > 0)
            track.available = enough;
    const TTotalShares shares = ShareTotal(totalFrames, overlapFrames, longEnough);
    std::optional<int64_t> least;
    for (size_t i = 0; i < tracks.size(); ++i)
        if (!tracks[i].frames && tracks[i].available > 0)
            least = std::min(least.value_or(shares.frames[i]), shares.frames[i]);
    return least;
}
