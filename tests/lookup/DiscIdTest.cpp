// Disc IDs: published IDs of real discs, and the IDs of disc images read through the CD layer
// against libdiscid given the TOC make-test-disc lays out.

#include "cdaudio/BASSCD.h"
#include "cdaudio/CdTestSetup.h"
#include "lookup/DiscId.h"
#include "tests/cdaudio/TestDisc.h"

#include <discid/discid.h>
#include <gtest/gtest.h>

namespace {

// A TOC from libdiscid's form: the lead-out and the track starts, each 150 sectors late.
TDiscToc FromOffsets(int first, int32_t leadOut, const std::vector<int32_t>& starts) {
    TDiscToc toc;
    toc.firstTrack = first;
    for (const int32_t start : starts) {
        toc.tracks.push_back({start - 150, true});
    }
    toc.leadOut = leadOut - 150;
    return toc;
}

const std::vector<int32_t> TwentyTwoTracks = {
    150,    9700,   25887,  39297,  53795,  63735,  77517,  94877,  107270, 123552, 135522,
    148422, 161197, 174790, 192022, 205545, 218010, 228700, 239590, 255470, 266932, 288750};
const std::vector<int32_t> FifteenTracks = {150,    17510,  33275,  45910,  57805,
                                            78310,  94650,  109580, 132010, 149160,
                                            165115, 177710, 203325, 215555, 235590};

TEST(DiscIdTest, PublishedDiscs) {
    // The 15-track disc is a CD-Extra: its data track starts 11400 sectors after the audio ends.
    TDiscToc cdExtra = FromOffsets(1, 0, FifteenTracks);
    cdExtra.tracks.push_back({258725 + 11400 - 150, false});
    cdExtra.leadOut = 300000;
    const struct {
        const char* name;
        TDiscToc toc;
        const char* id;
    } cases[] = {
        {"22 audio tracks", FromOffsets(1, 303602, TwentyTwoTracks),
         "xUp1F2NkfP8s8jaeFn_Av3jNEI4-"},
        {"audio session of a CD-Extra", FromOffsets(1, 258725, FifteenTracks),
         "TqvKjMu7dMliSfmVEBtrL7sBSno-"},
        {"the whole CD-Extra", cdExtra, "TqvKjMu7dMliSfmVEBtrL7sBSno-"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MusicBrainzDiscId(c.toc), c.id) << c.name;
    }
}

TEST(DiscIdTest, NoIdForWhatCannotBeAnAudioCd) {
    TDiscToc dataOnly = FromOffsets(1, 5000, {150});
    dataOnly.tracks[0].audio = false;
    TDiscToc unordered = FromOffsets(1, 5000, {150, 3000, 2000});
    TDiscToc leadOutEarly = FromOffsets(1, 2000, {150, 3000});
    TDiscToc pastNinetyNine = FromOffsets(98, 5000, {150, 1000, 2000});
    for (const TDiscToc& toc : {TDiscToc{}, dataOnly, unordered, leadOutEarly, pastNinetyNine}) {
        EXPECT_EQ(MusicBrainzDiscId(toc), "");
    }
}

// libdiscid's answer for a TOC given as first track number, lead-out and starts (all +150).
std::string LibDiscId(int first, int leadOut, const std::vector<int>& starts) {
    int offsets[100] = {};
    offsets[0] = leadOut;
    for (size_t i = 0; i < starts.size(); ++i) {
        offsets[first + static_cast<int>(i)] = starts[i];
    }
    DiscId* disc = discid_new();
    std::string id;
    if (discid_put(disc, first, first + static_cast<int>(starts.size()) - 1, offsets)) {
        id = discid_get_id(disc);
    }
    discid_free(disc);
    return id;
}

TEST(DiscIdTest, DiscImagesThroughTheCdLayer) {
    TestDiscFolder folder;
    const struct {
        std::vector<std::string> arguments;
        int first;
        int leadOut;
        std::vector<int> starts;
    } cases[] = {
        {{"--lengths", "300,450,600"}, 1, 150 + 1350, {150, 450, 900}},
        {{"--lengths", "300,450", "--first-track", "5", "--pregap", "30", "--toc"},
         1, // cdrdao's TOC numbers from 1
         150 + 780,
         {150, 480}},
        {{"--lengths", "300,450", "--first-track", "5", "--pregap", "30"},
         5,
         150 + 780,
         {150, 480}},
        // A data track right behind the audio: the audio ends where the data begins.
        {{"--lengths", "300,450", "--data-track", "100"}, 1, 150 + 750, {150, 450}},
    };
    CdUseRealDrives(false);
    int index = 0;
    for (const auto& c : cases) {
        const std::string name = "disc" + std::to_string(index++);
        std::string image = folder.Make(name + ".cue", c.arguments);
        if (c.arguments.back() == "--toc") {
            image = folder.Path() + "/" + name + ".toc";
        }
        SetDiscImages(image);
        ASSERT_NE(BASS_Init(-1, 44100, 32, nullptr, nullptr), 0);
        CdDiscLayout layout;
        ASSERT_EQ(BASS_CD_GetDiscLayout(0, &layout), 1) << image;
        TDiscToc toc;
        toc.firstTrack = static_cast<int>(layout.firstTrack);
        for (const CdLayoutTrack& track : layout.tracks) {
            toc.tracks.push_back({track.firstSector, track.audio});
        }
        toc.leadOut = layout.leadOut;
        const std::string expected = LibDiscId(c.first, c.leadOut, c.starts);
        ASSERT_EQ(expected.size(), 28u);
        EXPECT_EQ(MusicBrainzDiscId(toc), expected) << image;
        BASS_Free();
    }
    ClearDiscImages();
    CdUseRealDrives(true);
}

} // namespace
