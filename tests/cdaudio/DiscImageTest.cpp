// The CD layer on disc images written by make-test-disc, their sheets read by our own readers and
// their data directly or through paranoia over libcdio: track layout, the exact bytes read,
// handles, bad images, several images.

#include "cdaudio/BASSCD.h"
#include "cdaudio/CdCalls.h"
#include "cdaudio/CdTestSetup.h"
#include "cdaudio/drive/CdText.h"
#include "cdaudio/drive/CdioText.h"
#include "tests/cdaudio/TestDisc.h"
#include "tools/TestSong.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

constexpr DWORD Fail = 0xFFFFFFFF;

// Why the drive gives no disc, empty when it is ready.
std::string Reason(DWORD drive) {
    return CdGetDriveStatus(drive).reason;
}
constexpr DWORD Block = 100000;
constexpr uint32_t Sector = TestDiscSignal::BytesPerSector;

class DiscImageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        CdSetInitFailure(false);
        CdUseRealDrives(false);
        CdInstallTestDrives({});
        ClearDiscImages();
    }
    void TearDown() override {
        BASS_Free();
        ClearDiscImages();
        CdUseRealDrives(true);
        CdReadImagesThroughParanoia(false);
    }
    void Start(const std::string& images) {
        SetDiscImages(images);
        ASSERT_NE(BASS_Init(-1, 44100, 32, nullptr, nullptr), 0);
    }

    TestDiscFolder folder_;
};

// The reads, once with the image's data read directly and once through libcdio-paranoia over
// libcdio's image drivers (as a drive is read): both deliver the same bytes.
class DiscImageReadTest : public DiscImageTest, public testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        DiscImageTest::SetUp();
        CdReadImagesThroughParanoia(GetParam());
    }
};

INSTANTIATE_TEST_SUITE_P(Readers, DiscImageReadTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Paranoia" : "Direct";
                         });

// Reads from the stream's position to its end in blocks, checking that every block is as long
// as asked until the last, and that the end stays the end.
std::vector<uint8_t> ReadToEnd(HSTREAM handle, DWORD block, QWORD expectedBytes) {
    std::vector<uint8_t> all;
    std::vector<uint8_t> buffer(block);
    for (;;) {
        const DWORD got = BASS_ChannelGetData(handle, buffer.data(), block);
        if (got == 0) {
            break;
        }
        if (got == Fail) {
            ADD_FAILURE() << "read failed after " << all.size() << " bytes";
            break;
        }
        EXPECT_EQ(got, std::min<QWORD>(block, expectedBytes - all.size())) << "at " << all.size();
        all.insert(all.end(), buffer.begin(), buffer.begin() + got);
        if (all.size() > expectedBytes) {
            ADD_FAILURE() << "reads run past the track";
            break;
        }
    }
    EXPECT_EQ(BASS_ChannelGetData(handle, buffer.data(), block), 0u);
    return all;
}

struct LayoutCase {
    const char* name;
    std::vector<std::string> arguments;
    // The image to open beside the cue sheet make-test-disc writes: ".cue", ".toc" or ".nrg".
    const char* image;
    int firstNumber;
    std::vector<uint32_t> sectors;
    uint32_t pregap;
    bool dataTrack;
};

TEST_P(DiscImageReadTest, TrackLayoutAndEveryTracksBytes) {
    const std::vector<LayoutCase> cases = {
        {"cue", {"--lengths", "10,23,7"}, ".cue", 1, {10, 23, 7}, 0, false},
        {"toc", {"--lengths", "10,23,7", "--toc"}, ".toc", 1, {10, 23, 7}, 0, false},
        {"cue first track 5",
         {"--lengths", "10,23", "--first-track", "5"},
         ".cue",
         5,
         {10, 23},
         0,
         false},
        {"cue pregap", {"--lengths", "10,23,7", "--pregap", "6"}, ".cue", 1, {10, 23, 7}, 6, false},
        {"toc pregap",
         {"--lengths", "10,23,7", "--pregap", "6", "--toc"},
         ".toc",
         1,
         {10, 23, 7},
         6,
         false},
        {"cue data track",
         {"--lengths", "10,23", "--pregap", "6", "--data-track", "9"},
         ".cue",
         1,
         {10, 23},
         6,
         true},
        {"toc data track",
         {"--lengths", "10,23", "--pregap", "6", "--data-track", "9", "--toc"},
         ".toc",
         1,
         {10, 23},
         6,
         true},
        {"cue BIN named otherwise",
         {"--lengths", "10,23", "--bin", "other.bin"},
         ".cue",
         1,
         {10, 23},
         0,
         false},
        {"nrg", {"--lengths", "10,23,7", "--nrg"}, ".nrg", 1, {10, 23, 7}, 0, false},
        {"nrg pregap, first track 5, data track",
         {"--lengths", "10,23", "--pregap", "6", "--first-track", "5", "--data-track", "9",
          "--nrg"},
         ".nrg",
         5,
         {10, 23},
         6,
         true},
    };
    int index = 0;
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "disc" + std::to_string(index++);
        folder_.Make(name + ".cue", c.arguments);
        const std::string image = folder_.Path() + "/" + name + c.image;
        // A decoy where libcdio would look for the BIN on its own.
        if (c.arguments.size() > 2 && c.arguments[2] == "--bin") {
            folder_.Write(name + ".bin", std::string(3 * Sector, 'U'));
        }
        Start(image);
        const auto audioTracks = static_cast<DWORD>(c.sectors.size());
        ASSERT_EQ(BASS_CD_IsReady(0), 1);
        EXPECT_EQ(BASS_CD_DoorIsOpen(0), 0);
        ASSERT_EQ(BASS_CD_GetTracks(0), audioTracks + (c.dataTrack ? 1 : 0));
        for (DWORD t = 0; t < audioTracks; ++t) {
            SCOPED_TRACE("track " + std::to_string(t));
            // The pregap of the next audio track belongs to this one; a data track's does not.
            const uint32_t silence = t + 1 < audioTracks ? c.pregap : 0;
            const auto expected =
                ExpectedTrackPcm(c.firstNumber + static_cast<int>(t), c.sectors[t], silence);
            EXPECT_EQ(BASS_CD_GetTrackLength(0, t), expected.size());
            const HSTREAM stream = BASS_CD_StreamCreate(0, t, BASS_STREAM_DECODE);
            ASSERT_NE(stream, 0u);
            EXPECT_TRUE(ReadToEnd(stream, Block, expected.size()) == expected);
            BASS_StreamFree(stream);
        }
        if (c.dataTrack) {
            EXPECT_EQ(BASS_CD_GetTrackLength(0, audioTracks), Fail);
            EXPECT_EQ(BASS_CD_StreamCreate(0, audioTracks, BASS_STREAM_DECODE), 0u);
        }
        EXPECT_EQ(BASS_CD_GetTrackLength(0, audioTracks + 1), Fail);

        // Where the tracks lie: every pregap but the first track's before its track, the data
        // track (9 sectors in these cases) last, the lead-out after it.
        CdDiscLayout layout;
        ASSERT_EQ(BASS_CD_GetDiscLayout(0, &layout), 1);
        EXPECT_EQ(layout.firstTrack, static_cast<DWORD>(c.firstNumber));
        ASSERT_EQ(layout.tracks.size(), audioTracks + (c.dataTrack ? 1u : 0u));
        int32_t sector = 0;
        for (size_t t = 0; t < layout.tracks.size(); ++t) {
            const bool audio = t < audioTracks;
            sector += t > 0 ? static_cast<int32_t>(c.pregap) : 0;
            EXPECT_EQ(layout.tracks[t].firstSector, sector) << "track " << t;
            EXPECT_EQ(layout.tracks[t].audio, audio) << "track " << t;
            sector += audio ? static_cast<int32_t>(c.sectors[t]) : 9;
        }
        EXPECT_EQ(layout.leadOut, sector);
        BASS_Free();
    }
}

TEST_P(DiscImageReadTest, ReadsDeliverExactlyTheTrackFromThePosition) {
    const std::string cue = folder_.Make("disc.cue", {"--lengths", "200,100", "--toc"});
    const std::string toc = folder_.Path() + "/disc.toc";
    const auto track = ExpectedTrackPcm(1, 200, 0);
    const QWORD length = track.size();
    for (const std::string& image : {cue, toc}) {
        SCOPED_TRACE(image);
        Start(image);
        const HSTREAM stream = BASS_CD_StreamCreate(0, 0, BASS_STREAM_DECODE);
        ASSERT_NE(stream, 0u);
        // One stream, positioned again and again, forwards and backwards.
        for (QWORD offset : {QWORD{0}, QWORD{1}, QWORD{2351}, QWORD{2352}, QWORD{2353},
                             length / 2 + 7, length - Block - 1, length - 1, QWORD{5}}) {
            SCOPED_TRACE("offset " + std::to_string(offset));
            ASSERT_EQ(BASS_ChannelSetPosition(stream, offset, BASS_POS_BYTE), 1);
            const auto got = ReadToEnd(stream, Block, length - offset);
            EXPECT_TRUE(std::equal(got.begin(), got.end(), track.begin() + offset, track.end()) &&
                        got.size() == length - offset);
        }
        // At the end, past it, and a negative offset widened to 64 bits: nothing more to read.
        std::vector<uint8_t> buffer(Block);
        EXPECT_EQ(BASS_ChannelSetPosition(stream, length, BASS_POS_BYTE), 1);
        EXPECT_EQ(BASS_ChannelGetData(stream, buffer.data(), Block), 0u);
        for (QWORD beyond : {length + 1, length + Sector, static_cast<QWORD>(int64_t{-176400})}) {
            BASS_ChannelSetPosition(stream, 0, BASS_POS_BYTE);
            EXPECT_EQ(BASS_ChannelSetPosition(stream, beyond, BASS_POS_BYTE), 0);
            EXPECT_EQ(BASS_ChannelGetData(stream, buffer.data(), Block), 0u);
        }
        // Blocks of any size cut sectors anywhere and still join up.
        for (DWORD block : {DWORD{1}, DWORD{3}, DWORD{2352}, DWORD{4999}}) {
            SCOPED_TRACE("block " + std::to_string(block));
            BASS_ChannelSetPosition(stream, 0, BASS_POS_BYTE);
            EXPECT_TRUE(ReadToEnd(stream, block, length) == track);
        }
        BASS_StreamFree(stream);
        BASS_Free();
    }
}

TEST_P(DiscImageReadTest, ShortImageDataEndsTheTracksWhereTheDataEnds) {
    // libcdio would answer reads past the data with success and an unfilled buffer.
    const std::string cue = folder_.Make("short.cue", {"--lengths", "10,10", "--toc"});
    for (const char* data : {"/short.bin", "/short.cdr"}) {
        std::filesystem::resize_file(folder_.Path() + data, 15 * Sector + 100);
    }
    for (const std::string& image : {cue, folder_.Path() + "/short.toc"}) {
        SCOPED_TRACE(image);
        Start(image);
        EXPECT_EQ(BASS_CD_GetTrackLength(0, 0), 10 * Sector);
        EXPECT_EQ(BASS_CD_GetTrackLength(0, 1), 5 * Sector);
        const HSTREAM stream = BASS_CD_StreamCreate(0, 1, BASS_STREAM_DECODE);
        EXPECT_TRUE(ReadToEnd(stream, Block, 5 * Sector) == ExpectedTrackPcm(2, 5, 0));
        BASS_StreamFree(stream);
        BASS_Free();
    }
}

TEST_F(DiscImageTest, HandleRules) {
    const std::string cue = folder_.Make("disc.cue", {"--lengths", "20,20", "--data-track", "8"});
    Start(cue);
    std::vector<uint8_t> buffer(Block);
    for (DWORD unknown : {DWORD{0}, DWORD{12345}, Fail}) {
        SCOPED_TRACE(unknown);
        EXPECT_EQ(BASS_ChannelGetData(unknown, buffer.data(), Block), Fail);
        EXPECT_EQ(BASS_ChannelSetPosition(unknown, 0, BASS_POS_BYTE), 0);
        BASS_StreamFree(unknown);
    }
    // No stream for a data track, a track or drive that does not exist.
    EXPECT_EQ(BASS_CD_StreamCreate(0, 2, BASS_STREAM_DECODE), 0u);
    EXPECT_EQ(BASS_CD_StreamCreate(0, 3, BASS_STREAM_DECODE), 0u);
    EXPECT_EQ(BASS_CD_StreamCreate(1, 0, BASS_STREAM_DECODE), 0u);
    EXPECT_EQ(BASS_CD_StreamCreate(Fail, 0, BASS_STREAM_DECODE), 0u);

    // Two streams at once keep their own positions.
    const HSTREAM first = BASS_CD_StreamCreate(0, 0, BASS_STREAM_DECODE);
    const HSTREAM second = BASS_CD_StreamCreate(0, 1, BASS_STREAM_DECODE);
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    EXPECT_NE(first, second);
    BASS_ChannelSetPosition(second, Sector, BASS_POS_BYTE);
    std::vector<uint8_t> a(Sector), b(Sector);
    ASSERT_EQ(BASS_ChannelGetData(first, a.data(), Sector), Sector);
    ASSERT_EQ(BASS_ChannelGetData(second, b.data(), Sector), Sector);
    const auto one = ExpectedTrackPcm(1, 1, 0);
    const auto two = ExpectedTrackPcm(2, 2, 0);
    EXPECT_TRUE(a == one);
    EXPECT_TRUE(std::equal(b.begin(), b.end(), two.begin() + Sector));

    // A freed handle is unknown from then on; freeing it again does no harm.
    EXPECT_EQ(BASS_StreamFree(first), 1);
    EXPECT_EQ(BASS_ChannelGetData(first, buffer.data(), Block), Fail);
    EXPECT_EQ(BASS_StreamFree(first), 0);
    const HSTREAM third = BASS_CD_StreamCreate(0, 0, BASS_STREAM_DECODE);
    EXPECT_NE(third, first);
    EXPECT_NE(third, 0u);

    // Stopping the layer closes every stream and forgets the drives.
    BASS_Free();
    EXPECT_EQ(BASS_ChannelGetData(second, buffer.data(), Block), Fail);
    EXPECT_EQ(BASS_CD_GetDriveDescription(0), nullptr);
    EXPECT_EQ(BASS_CD_IsReady(0), 0);
    EXPECT_EQ(BASS_CD_GetTracks(0), Fail);
    EXPECT_EQ(BASS_CD_StreamCreate(0, 0, BASS_STREAM_DECODE), 0u);
}

TEST_F(DiscImageTest, BadImagesAreDrivesWithoutADiscAndNothingElse) {
    const std::string good = folder_.Make("good.cue", {"--lengths", "10"});
    folder_.Make("data.cue", {"--lengths", "10", "--toc"});
    const std::string missing = folder_.Path() + "/later.cue";
    // Each bad image, and a part of the reason it gives for not being a ready disc.
    const std::vector<std::pair<std::string, std::string>> bad = {
        {missing, "no such image file"},
        {folder_.Write("empty.cue", ""), "exactly one BIN"},
        {folder_.Write("garbage.cue", "this is not a cue sheet\n\x01\x02\xff\n"),
         "exactly one BIN"},
        {folder_.Write("nobin.cue",
                       "FILE \"gone.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"),
         "gone.bin is missing"},
        {folder_.Write("twofiles.cue", "FILE \"good.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 "
                                       "00:00:00\nFILE \"data.bin\" BINARY\n  TRACK 02 AUDIO\n    "
                                       "INDEX 01 00:00:00\n"),
         "exactly one BIN"},
        {folder_.Write("badindex.cue",
                       "FILE \"good.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 xx:yy:zz\n"),
         "line 3: xx:yy:zz is not a time"},
        {folder_.Write("bogus.toc", "CD_DA\nTRACK AUDIO\nBOGUS WORD\nFILE \"data.cdr\" 0\n"),
         "line 3: unknown word BOGUS"},
        {folder_.Write("toolong.toc", "CD_DA\nTRACK AUDIO\nFILE \"data.cdr\" 00:00:00 70:00:00\n"),
         "shorter than its sheet: the sheet gives track 1 70:00:00 of data, the whole data file "
         "holds 00:00:10"},
        {folder_.Write("nofile.toc", "CD_DA\nTRACK AUDIO\nFILE \"none.cdr\" 00:00:00\n"),
         "none.cdr is missing"},
        // libcdio divides by zero on a TRACK without a mode, and reads a line only up to a zero
        // byte: neither reaches it.
        {folder_.Write("nomode.toc", "CD_DA\nTRACK\nFILE \"data.cdr\" 15:00:2\n"),
         "names no track mode"},
        {folder_.Write("zero.toc", std::string("CD_DA\nTRACK\0AUDIO\nFILE \"data.cdr\" 0\n", 36)),
         "zero byte"},
        {folder_.Write("zero.cue",
                       std::string("FILE \"good.bin\" BINARY\n  TRACK 01\0AUDIO\n", 40)),
         "zero byte"},
        {folder_.Write("garbage.nrg", std::string(5000, '\x7f')), "Nero"},
        {folder_.Write("disc.iso", std::string(Sector * 4, '\0')), "not a disc image"},
    };
    std::string list;
    for (const auto& image : bad) {
        list += image.first + ":";
    }
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Start(list + good);
    for (DWORD drive = 0; drive < bad.size(); ++drive) {
        SCOPED_TRACE(bad[drive].first);
        const char* description = BASS_CD_GetDriveDescription(drive);
        ASSERT_NE(description, nullptr);
        EXPECT_NE(std::string(description).find(bad[drive].first), std::string::npos);
        EXPECT_EQ(BASS_CD_IsReady(drive), 0);
        EXPECT_EQ(BASS_CD_DoorIsOpen(drive), 0);
        EXPECT_EQ(BASS_CD_GetTracks(drive), Fail);
        EXPECT_EQ(BASS_CD_GetTrackLength(drive, 0), Fail);
        EXPECT_EQ(BASS_CD_StreamCreate(drive, 0, BASS_STREAM_DECODE), 0u);
        EXPECT_NE(Reason(drive).find(bad[drive].second), std::string::npos) << Reason(drive);
    }
    const auto goodDrive = static_cast<DWORD>(bad.size());
    EXPECT_EQ(BASS_CD_IsReady(goodDrive), 1);
    EXPECT_EQ(BASS_CD_GetTracks(goodDrive), 1u);
    EXPECT_EQ(Reason(goodDrive), "");
    EXPECT_EQ(BASS_CD_GetDriveDescription(goodDrive + 1), nullptr);
    EXPECT_EQ(Reason(goodDrive + 1), "there is no such drive");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // An image that appears later is a disc arriving in its drive, and so is a missing BIN that
    // turns up.
    folder_.Make("later.cue", {"--lengths", "12"});
    EXPECT_EQ(BASS_CD_IsReady(0), 1);
    EXPECT_EQ(BASS_CD_GetTrackLength(0, 0), 12 * Sector);
    std::filesystem::copy_file(folder_.Path() + "/good.bin", folder_.Path() + "/gone.bin");
    EXPECT_EQ(BASS_CD_IsReady(3), 1) << Reason(3);
}

TEST_F(DiscImageTest, SeveralImagesFollowTheTestDrivesInTheirOrder) {
    const std::string a = folder_.Make("a.cue", {"--lengths", "5", "--first-track", "3"});
    folder_.Make("b.cue", {"--lengths", "6", "--first-track", "7", "--toc"});
    const std::string b = folder_.Path() + "/b.toc";
    const std::string c = folder_.Make("c.cue", {"--lengths", "7", "--first-track", "11"});
    auto testDrive = std::make_shared<CdTestDrive>();
    testDrive->description = "Scripted drive";
    CdInstallTestDrives({testDrive});
    // Empty entries are skipped.
    Start(":" + a + "::" + b + ":" + c + ":");
    EXPECT_STREQ(BASS_CD_GetDriveDescription(0), "Scripted drive");
    const std::vector<std::pair<std::string, int>> images = {{a, 3}, {b, 7}, {c, 11}};
    for (DWORD i = 0; i < images.size(); ++i) {
        SCOPED_TRACE(images[i].first);
        const DWORD drive = i + 1;
        ASSERT_NE(BASS_CD_GetDriveDescription(drive), nullptr);
        EXPECT_NE(std::string(BASS_CD_GetDriveDescription(drive)).find(images[i].first),
                  std::string::npos);
        const auto sectors = static_cast<uint32_t>(5 + i);
        const HSTREAM stream = BASS_CD_StreamCreate(drive, 0, BASS_STREAM_DECODE);
        EXPECT_TRUE(ReadToEnd(stream, Block, sectors * Sector) ==
                    ExpectedTrackPcm(images[i].second, sectors, 0));
        BASS_StreamFree(stream);
    }
    EXPECT_EQ(BASS_CD_GetDriveDescription(4), nullptr);
}

// CD-TEXT written by make-test-disc into a cue sheet (TITLE/PERFORMER) and a TOC (CD_TEXT
// blocks) comes back through libcdio's image drivers, UTF-8 intact, by track index; an image
// without it answers null, as does a drive without a disc.
TEST_F(DiscImageTest, CdTextOfCueAndTocImages) {
    const std::vector<std::string> text = {
        "--title",           "Лучшее (live)", "--performer",   "Оркестр", "--track-title", "Первая",
        "--track-performer", "Solo Guest",    "--track-title", "Second",  "--track-title", ""};
    // Each case lists the .cue or the .toc that make-test-disc wrote under the name.
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* image;
        bool hasText;
    };
    std::vector<Case> cases = {
        {"cue-text", {"--tracks", "3", "--first-track", "4"}, ".cue", true},
        {"toc-text", {"--tracks", "3", "--toc"}, ".toc", true},
        {"cue-plain", {"--tracks", "3"}, ".cue", false},
        {"toc-plain", {"--tracks", "3", "--toc"}, ".toc", false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.hasText) {
            c.arguments.insert(c.arguments.end(), text.begin(), text.end());
        }
        folder_.Make(std::string(c.name) + ".cue", c.arguments);
        const std::string image = folder_.Path() + "/" + c.name + c.image;
        Start(image);
        ASSERT_EQ(BASS_CD_GetTracks(0), 3u);
        const char* block = BASS_CD_GetID(0, BASS_CDID_TEXT);
        if (!c.hasText) {
            EXPECT_EQ(block, nullptr);
        } else {
            ASSERT_NE(block, nullptr);
            const CdDiscText read = DecodeCdTextBlock(block);
            EXPECT_EQ(read.disc, (CdTextEntry{"Лучшее (live)", "Оркестр"}));
            EXPECT_EQ(read.Track(0), (CdTextEntry{"Первая", "Solo Guest"}));
            EXPECT_EQ(read.Track(1).title, "Second");
            EXPECT_EQ(read.Track(2), CdTextEntry{});
        }
        EXPECT_EQ(BASS_CD_GetID(0, BASS_CDID_TEXT + 1), nullptr);
        EXPECT_EQ(BASS_CD_GetID(1, BASS_CDID_TEXT), nullptr);
        BASS_Free();
    }
}

// Tracks at other levels, with and without a noise floor (the benchmarks' album-like discs): the
// peaks are where the levels put them, a full-scale sine saturates instead of wrapping round, and
// the hiss sits its decibels below the sine.
TEST_F(DiscImageTest, TestDiscLevelsAndHiss) {
    folder_.Make("plain.cue", {"--lengths", "75,75,75", "--levels", "-20,0"});
    folder_.Make("hiss.cue", {"--lengths", "75,75,75", "--levels", "-20,0", "--hiss", "30"});
    auto samples = [&](const std::string& bin) {
        std::ifstream in(folder_.Path() + "/" + bin, std::ios::binary);
        std::vector<int16_t> all(3 * 75 * Sector / 2);
        in.read(reinterpret_cast<char*>(all.data()), static_cast<std::streamsize>(Sector * 225));
        return all;
    };
    const auto plain = samples("plain.bin"), hiss = samples("hiss.bin");
    const size_t track = 75 * Sector / 2;
    auto peak = [&](const std::vector<int16_t>& s, size_t t) {
        int most = 0;
        for (size_t i = t * track; i < (t + 1) * track; ++i)
            most = std::max(most, std::abs(static_cast<int>(s[i])));
        return most;
    };
    EXPECT_NEAR(peak(plain, 0), 3277, 1); // -20 dBFS
    const auto second = plain.begin() + static_cast<std::ptrdiff_t>(track);
    EXPECT_EQ(*std::max_element(second, second + static_cast<std::ptrdiff_t>(track)), 32767);
    EXPECT_EQ(*std::min_element(second, second + static_cast<std::ptrdiff_t>(track)), -32768);
    EXPECT_EQ(peak(plain, 2), TestDiscSignal::Amplitude); // past the list: the default
    int most = 0;
    for (size_t i = 0; i < track; ++i)
        most = std::max(most, std::abs(hiss[i] - plain[i]));
    EXPECT_GT(most, 90); // 30 dB below 3277 is 104
    EXPECT_LE(most, 105);
}

// Songs on a disc: each track its own tempo from the list (the last for the rest), the extras
// of one track on that track alone, a drone where asked; each track exactly TestSong's samples,
// then silence to its sector's end.
TEST_F(DiscImageTest, TestDiscSongsWithATempoAndExtrasEach) {
    folder_.Make("songs.cue", {"--song", "AB@120,95/2", "--tracks", "4", "--song-extras",
                               "2:intro=1.5,pickup=1,fade=3", "--song-extras", "3:drone,length=4"});
    TestSong::TSongRecipe second;
    second.form = "AB";
    second.bpm = 95;
    second.seed = 2;
    second.bars = 2;
    second.intro = 1.5;
    second.pickup = 1;
    second.fadeOut = 3;
    const TestSong::TSong songs[] = {TestSong::MakeSong("AB", 120, 1, 2),
                                     TestSong::MakeSong(second), TestSong::MakeDrone(4, 3),
                                     TestSong::MakeSong("AB", 95, 4, 2)};
    std::ifstream in(folder_.Path() + "/songs.bin", std::ios::binary);
    for (const TestSong::TSong& song : songs) {
        const size_t sectors = (song.pcm.size() * 2 + Sector - 1) / Sector;
        std::vector<int16_t> pcm(sectors * Sector / 2);
        ASSERT_TRUE(in.read(reinterpret_cast<char*>(pcm.data()),
                            static_cast<std::streamsize>(sectors * Sector)));
        EXPECT_TRUE(std::equal(song.pcm.begin(), song.pcm.end(), pcm.begin()));
        EXPECT_TRUE(std::all_of(pcm.begin() + static_cast<std::ptrdiff_t>(song.pcm.size()),
                                pcm.end(), [](int16_t v) { return v == 0; }));
    }
    EXPECT_EQ(in.peek(), EOF);
}

// What libcdio makes of a sheet's bytes (read as Latin-1) and what comes back.
TEST(CdioText, SheetTextsReadAsLatin1ComeBackAsWritten) {
    const std::pair<std::string, std::string> cases[] = {
        {"Plain", "Plain"},
        {"\xC3\x90\xC2\x9F\xC3\x90\xC2\xB5", "\xD0\x9F\xD0\xB5"}, // UTF-8 "Пе" read as Latin-1
        {"Caf\xC3\xA9", "Caf\xC3\xA9"},                           // a Latin-1 sheet's "Café" stays
        {"\xD0\x9F", "\xD0\x9F"}, // beyond Latin-1: not libcdio's doing
        {"", ""},
    };
    for (const auto& [read, expected] : cases) {
        EXPECT_EQ(UndoLatin1Reading(read), expected) << read;
    }
}

// --- Nero images, read by our own reader ---

std::string Be(uint64_t value, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) {
        out += static_cast<char>(value >> (8 * i) & 0xFF);
    }
    return out;
}

std::string Chunk(const std::string& id, const std::string& body) {
    return id + Be(body.size(), 4) + body;
}

std::string Hex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return out;
}

// A Nero image of three one-sector audio tracks (tones of tracks 1-3) with an ETN2 track list and
// a version 1 footer; `before` goes in front of the track list, `tracks` replaces it.
std::string NeroImage(const std::string& before = "", const std::string* tracks = nullptr) {
    std::string data;
    std::string etn2;
    for (int t = 0; t < 3; ++t) {
        const auto pcm = ExpectedTrackPcm(t + 1, 1, 0);
        data.append(pcm.begin(), pcm.end());
        etn2 += Be(t * Sector, 8) + Be(Sector, 8) + Be(7, 4) + Be(t, 4) + Be(0, 8);
    }
    const std::string chain = before + (tracks ? *tracks : Chunk("ETN2", etn2)) + Chunk("END!", "");
    return data + chain + "NERO" + Be(data.size(), 4);
}

TEST_F(DiscImageTest, NeroImagesAreCheckedByOurOwnReader) {
    const std::string good = folder_.Write("good.nrg", NeroImage());
    const std::string dataOnly =
        Chunk("ETN2", Be(0, 8) + Be(2048, 8) + Be(0, 4) + Be(0, 8) + Be(0, 4));
    const std::string intoChain =
        Chunk("ETN2", Be(Sector, 8) + Be(3 * Sector, 8) + Be(7, 4) + Be(0, 4) + Be(0, 8));
    const std::string shortDao = Chunk("DAOX", std::string(20, '\0') + "\x01\x05");
    const std::vector<std::pair<std::string, std::string>> bad = {
        // Found crashing libcdio: a chunk whose length does not match its body, an empty CDTX.
        {NeroImage(Hex("5a5a5a5a0000002469ef0ef625cc17ef7578236f827b6184465f12825617a05dd82e2b3c2f"
                       "879512b6e7ac030faba9dfc2f8276bfac840a33d8c27dd39e08031bfbce6978736ad3a")),
         "has no name"},
        {NeroImage(Hex("43445458000000000b004cfd6cc247d16fa4777f4ec787a01aff1e6c")), "CDTX"},
        {NeroImage() + "x", "no NERO or NER5 footer"},
        {NeroImage().substr(0, 3 * Sector) + "NERO" + Be(3 * Sector + 100, 4), "past the end"},
        {NeroImage("", &dataOnly), "no audio track"},
        {NeroImage("", &intoChain), "runs into the chunk chain"},
        {NeroImage("", &shortDao), "does not hold 5 tracks"},
        {NeroImage(Chunk("SINF", "xy")), "SINF is not 4 bytes"},
    };
    std::string list = good;
    for (size_t i = 0; i < bad.size(); ++i) {
        list += ":" + folder_.Write("bad" + std::to_string(i) + ".nrg", bad[i].first);
    }
    Start(list);
    ASSERT_EQ(BASS_CD_IsReady(0), 1) << Reason(0);
    ASSERT_EQ(BASS_CD_GetTracks(0), 3u);
    for (DWORD t = 0; t < 3; ++t) {
        const auto expected = ExpectedTrackPcm(static_cast<int>(t) + 1, 1, 0);
        const HSTREAM stream = BASS_CD_StreamCreate(0, t, BASS_STREAM_DECODE);
        ASSERT_NE(stream, 0u);
        EXPECT_TRUE(ReadToEnd(stream, Block, expected.size()) == expected) << "track " << t;
        BASS_StreamFree(stream);
    }
    for (DWORD drive = 1; drive <= bad.size(); ++drive) {
        SCOPED_TRACE(bad[drive - 1].second);
        EXPECT_EQ(BASS_CD_IsReady(drive), 0);
        EXPECT_EQ(BASS_CD_GetTracks(drive), Fail);
        const std::string reason = Reason(drive);
        EXPECT_NE(reason.find("not a readable Nero image: "), std::string::npos) << reason;
        EXPECT_NE(reason.find(bad[drive - 1].second), std::string::npos) << reason;
    }
}

// --- images that change while they are listed ---

int OpenDescriptors() {
    return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                          std::filesystem::directory_iterator{}));
}

TEST_F(DiscImageTest, RejectedImageIsRememberedUntilItsFilesChange) {
    folder_.Make("disc.cue", {"--lengths", "10,20", "--toc"});
    const std::string toc = folder_.Path() + "/disc.toc";
    const std::string good = [&] {
        std::ifstream in(toc);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    // libcdio opens this one, but its table of contents is not one we can read.
    folder_.Write("disc.toc", "CD_DA\nTRACK AUDIO\nFILE \"disc.cdr\" 0 00:00:-1\n"
                              "FILE \"disc.cdr\" 00:00:00 00:02:00\n\n"
                              "FILE \"disc.cdr\" 00:02:00 00:02:00\nTRACK AUDIO\nTRACK AUDIO\n"
                              "FILE \"disc.cdr\" 00:04:00 00:02:00\n");
    Start(toc);
    EXPECT_EQ(BASS_CD_IsReady(0), 0);
    const std::string reason = Reason(0);
    EXPECT_FALSE(reason.empty());
    const int descriptors = OpenDescriptors();
    for (int poll = 0; poll < 300; ++poll) {
        EXPECT_EQ(BASS_CD_IsReady(0), 0);
        EXPECT_EQ(Reason(0), reason);
    }
    EXPECT_EQ(OpenDescriptors(), descriptors);

    // Mended: the disc arrives.
    folder_.Write("disc.toc", good);
    EXPECT_EQ(BASS_CD_IsReady(0), 1);
    EXPECT_EQ(BASS_CD_GetTracks(0), 2u);
}

TEST_F(DiscImageTest, ChangedImageIsADiscChangeAndADeletedOneAnEmptyDrive) {
    const std::string cue = folder_.Make("disc.cue", {"--lengths", "10,20"});
    Start(cue);
    ASSERT_EQ(BASS_CD_IsReady(0), 1);
    ASSERT_EQ(BASS_CD_GetTracks(0), 2u);
    const auto first = ExpectedTrackPcm(1, 10, 0);
    const HSTREAM stream = BASS_CD_StreamCreate(0, 0, BASS_STREAM_DECODE);
    ASSERT_NE(stream, 0u);

    // Another disc is put in its place (written beside it, then renamed over it).
    TestDiscFolder other;
    other.Make("disc.cue", {"--lengths", "7,8,9"});
    std::filesystem::rename(other.Path() + "/disc.bin", folder_.Path() + "/disc.bin");
    std::filesystem::rename(other.Path() + "/disc.cue", cue);
    // The open stream goes on reading the disc it was opened on.
    EXPECT_TRUE(ReadToEnd(stream, Block, first.size()) == first);
    BASS_StreamFree(stream);

    // One answer "not ready", as a drive gives while it takes in a new disc, then the new disc.
    EXPECT_EQ(BASS_CD_IsReady(0), 0);
    EXPECT_EQ(Reason(0), "the image file changed");
    EXPECT_EQ(BASS_CD_IsReady(0), 1);
    EXPECT_EQ(BASS_CD_GetTracks(0), 3u);
    EXPECT_EQ(BASS_CD_GetTrackLength(0, 0), 7 * Sector);

    std::filesystem::remove(cue);
    EXPECT_EQ(BASS_CD_IsReady(0), 0);
    EXPECT_EQ(BASS_CD_IsReady(0), 0);
    EXPECT_EQ(Reason(0), "the image cannot be used: no such image file");
    EXPECT_EQ(BASS_CD_GetTracks(0), Fail);
}

} // namespace
