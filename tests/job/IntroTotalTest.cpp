// A total length shared by the tracks: exact to the frame, the overlaps of the joins counted,
// short tracks giving what they have, own lengths kept; and what the even share would be, on
// which the job refuses a total too small.

#include "job/IntroTotal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

constexpr int64_t Long = 1'000'000; // more than any share below

TTotalTrack Has(int64_t available) {
    return {available, std::nullopt};
}

TTotalTrack Own(int64_t frames, int64_t available = Long) {
    return {available, frames};
}

} // namespace

TEST(IntroTotal, SharesTheTotalExactly) {
    struct Row {
        const char* what;
        int64_t total;
        int64_t overlap;
        std::vector<TTotalTrack> tracks;
        std::vector<int64_t> frames;
        int64_t intro;
        int64_t even; // -1: no track shares
    };
    const Row rows[] = {
        {"even, the remainder to the first",
         11,
         0,
         {Has(Long), Has(Long), Has(Long)},
         {4, 4, 3},
         11,
         3},
        {"overlaps counted", 101, 10, {Has(Long), Has(Long), Has(Long)}, {41, 40, 40}, 101, 40},
        {"a short track gives what it has",
         100,
         0,
         {Has(10), Has(Long), Has(Long)},
         {10, 45, 45},
         100,
         33},
        // Its join overlaps by half of it: 6 + 51 + 50 - 3 - 4.
        {"a short track, overlapped by half",
         100,
         4,
         {Has(6), Has(Long), Has(Long)},
         {6, 51, 50},
         100,
         36},
        {"an own length is kept", 100, 0, {Own(30), Has(Long), Has(Long)}, {30, 35, 35}, 100, 35},
        {"an own length the track lacks",
         100,
         0,
         {Own(30, 20), Has(Long), Has(Long)},
         {20, 40, 40},
         100,
         35},
        {"a track with nothing has no join",
         10,
         2,
         {Has(Long), Has(0), Has(Long)},
         {6, 0, 6},
         10,
         6},
        {"too short altogether", 100, 0, {Has(10), Has(20), Has(30)}, {10, 20, 30}, 60, 33},
        // Overlaps of half a segment: 15 + 15 + 14 - 7 - 7.
        {"overlaps cut to half a segment",
         30,
         100,
         {Has(Long), Has(Long), Has(Long)},
         {15, 15, 14},
         30,
         14},
        {"only own lengths", 100, 0, {Own(10), Own(20)}, {10, 20}, 30, -1},
        {"own lengths leave too little", 50, 0, {Own(30), Own(30), Has(Long)}, {30, 30, 1}, 61, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const TTotalShares shares = ShareTotal(row.total, row.overlap, row.tracks);
        EXPECT_EQ(shares.frames, row.frames);
        EXPECT_EQ(shares.introFrames, row.intro);
        EXPECT_EQ(IntroFramesOf(shares.frames, row.overlap), row.intro);
        EXPECT_EQ(EvenShare(row.total, row.overlap, row.tracks).value_or(-1), row.even);
    }
}

// Random discs: whenever the tracks have enough, the intro is the total to the frame, and the
// tracks that share get within a frame of each other unless they gave all they have.
TEST(IntroTotal, AnyDiscThatHasEnoughComesToTheTotal) {
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        const int count = 1 + static_cast<int>(random() % 12);
        const int64_t overlap = std::vector<int64_t>{0, 1, 5, 40, 441}[random() % 5];
        std::vector<TTotalTrack> tracks(static_cast<size_t>(count));
        for (TTotalTrack& track : tracks) {
            track.available =
                static_cast<int64_t>(random() % 3 == 0 ? random() % 50 : random() % 5000);
            if (random() % 6 == 0)
                track.frames = 1 + static_cast<int64_t>(random() % 100);
        }
        const int64_t total = 1 + static_cast<int64_t>(random() % 8000);
        SCOPED_TRACE(testing::Message()
                     << "round " << round << ", total " << total << ", overlap " << overlap);
        const TTotalShares shares = ShareTotal(total, overlap, tracks);
        // What every track has, and the least every track that shares gives (one frame).
        std::vector<int64_t> all(tracks.size());
        std::vector<int64_t> fewest(tracks.size());
        int64_t least = Long;
        int64_t most = 0;
        for (size_t i = 0; i < tracks.size(); ++i) {
            const bool sharing = !tracks[i].frames && tracks[i].available > 0;
            all[i] = tracks[i].frames
                         ? std::clamp<int64_t>(*tracks[i].frames, 0, tracks[i].available)
                         : tracks[i].available;
            fewest[i] = sharing ? 1 : all[i];
            EXPECT_LE(shares.frames[i], all[i]);
            if (!sharing)
                continue;
            EXPECT_GE(shares.frames[i], 1);
            most = std::max(most, shares.frames[i]);
            if (shares.frames[i] < tracks[i].available)
                least = std::min(least, shares.frames[i]);
        }
        if (least != Long) {
            EXPECT_LE(most - least, 1) << "an even share";
        }
        const int64_t shortest = IntroFramesOf(fewest, overlap);
        const int64_t longest = IntroFramesOf(all, overlap);
        if (shortest <= total && total <= longest) {
            EXPECT_EQ(shares.introFrames, total);
        } else if (shortest < total) {
            EXPECT_EQ(shares.frames, all) << "all the tracks have";
        }
    }
}
