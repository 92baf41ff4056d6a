// Start-up and the in-memory test drives: the failure path of BASS_Init, scripted answers, reads,
// and the rule that a drive with an open track stream is not asked again until it closes.

#include "cdaudio/BASSCD.h"
#include "cdaudio/CdTestSetup.h"
#include "cdaudio/drive/CdText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <numeric>

namespace {

using namespace std::string_literals;

constexpr DWORD Fail = 0xFFFFFFFF;

class TestDriveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        CdSetInitFailure(false);
        CdUseRealDrives(false);
        ::unsetenv("VOZODAZ_DISC_IMAGES");
    }
    void TearDown() override {
        BASS_Free();
        CdInstallTestDrives({});
        CdSetInitFailure(false);
        CdUseRealDrives(true);
    }
    static bool Init() { return BASS_Init(-1, 44100, 32, nullptr, nullptr) != 0; }
};

CdTestTrack Pcm(size_t bytes, uint8_t seed) {
    CdTestTrack track;
    track.pcm.resize(bytes);
    std::iota(track.pcm.begin(), track.pcm.end(), seed);
    return track;
}

CdTestTrack DataTrack() {
    CdTestTrack track;
    track.data = true;
    track.pcm.resize(4000);
    return track;
}

TEST_F(TestDriveTest, InitFailsWhenToldAndWorksAgainAfterwards) {
    CdInstallTestDrives({std::make_shared<CdTestDrive>()});
    CdSetInitFailure(true);
    EXPECT_EQ(BASS_Init(-1, 44100, 32, nullptr, nullptr), 0);
    EXPECT_EQ(BASS_Start(), 0);
    EXPECT_EQ(BASS_CD_GetDriveDescription(0), nullptr);
    CdSetInitFailure(false);
    ASSERT_TRUE(Init());
    EXPECT_EQ(BASS_Start(), 1);
    EXPECT_STREQ(BASS_CD_GetDriveDescription(0), "Test drive");
    EXPECT_EQ(BASS_Stop(), 1);
    EXPECT_EQ(BASS_Free(), 1);
}

TEST_F(TestDriveTest, DrivesAreListedInOrderAndUnknownDrivesFail) {
    auto first = std::make_shared<CdTestDrive>();
    auto second = std::make_shared<CdTestDrive>();
    first->description = "First";
    second->description = "Second";
    CdInstallTestDrives({first, second});
    ASSERT_TRUE(Init());
    EXPECT_STREQ(BASS_CD_GetDriveDescription(0), "First");
    EXPECT_STREQ(BASS_CD_GetDriveDescription(1), "Second");
    for (DWORD unknown : {DWORD{2}, Fail}) {
        EXPECT_EQ(BASS_CD_GetDriveDescription(unknown), nullptr);
        EXPECT_EQ(BASS_CD_IsReady(unknown), 0);
        EXPECT_EQ(BASS_CD_DoorIsOpen(unknown), 0);
        EXPECT_EQ(BASS_CD_GetTracks(unknown), Fail);
        EXPECT_EQ(BASS_CD_GetTrackLength(unknown, 0), Fail);
    }
    // Without test drives and with the machine's drives turned off there is nothing to list.
    BASS_Free();
    CdInstallTestDrives({});
    ASSERT_TRUE(Init());
    EXPECT_EQ(BASS_CD_GetDriveDescription(0), nullptr);
}

struct ScriptCase {
    const char* name;
    bool ready;
    bool doorOpen;
    bool overrideCount;
    uint32_t count;
    std::vector<uint32_t> reportedLengths;
    DWORD expectedTracks;
    std::vector<DWORD> expectedLengths;
};

TEST_F(TestDriveTest, ScriptedAnswers) {
    const std::vector<ScriptCase> cases = {
        {"disc with audio and data", true, false, false, 0, {}, 3, {1000, 2000, Fail, Fail}},
        {"no disc, tray open", false, true, false, 0, {}, Fail, {Fail, Fail}},
        {"count all ones", true, false, true, 0xFFFFFFFF, {}, 0xFFFFFFFF, {1000}},
        {"negative count", true, false, true, static_cast<uint32_t>(-3), {}, 0xFFFFFFFD, {1000}},
        {"no tracks", true, false, true, 0, {}, 0, {1000}},
        {"odd lengths",
         true,
         false,
         false,
         0,
         {0, 5, static_cast<uint32_t>(-7)},
         3,
         {0, 5, 0xFFFFFFF9, Fail}},
    };
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto drive = std::make_shared<CdTestDrive>();
        drive->tracks = {Pcm(1000, 0), Pcm(2000, 1), DataTrack()};
        drive->ready = c.ready;
        drive->doorOpen = c.doorOpen;
        drive->overrideTrackCount = c.overrideCount;
        drive->trackCount = c.count;
        drive->reportedLengths = c.reportedLengths;
        CdInstallTestDrives({drive});
        ASSERT_TRUE(Init());
        EXPECT_EQ(BASS_CD_IsReady(0), c.ready ? 1 : 0);
        EXPECT_EQ(BASS_CD_DoorIsOpen(0), c.doorOpen ? 1 : 0);
        EXPECT_EQ(BASS_CD_GetTracks(0), c.expectedTracks);
        for (DWORD t = 0; t < c.expectedLengths.size(); ++t) {
            EXPECT_EQ(BASS_CD_GetTrackLength(0, t), c.expectedLengths[t]) << "track " << t;
        }
        EXPECT_EQ(drive->isReadyCalls, 1);
        EXPECT_EQ(drive->getTracksCalls, 1);
        // No stream without a disc, nor of a data track.
        EXPECT_EQ(BASS_CD_StreamCreate(0, 2, BASS_STREAM_DECODE), 0u);
        EXPECT_EQ(BASS_CD_StreamCreate(0, 0, BASS_STREAM_DECODE) != 0, c.ready);
        BASS_Free();
        EXPECT_EQ(drive->streamsOpen, 0);
    }
}

TEST_F(TestDriveTest, ReadsDeliverThePcmAndFailOnceTheDiscIsGone) {
    auto drive = std::make_shared<CdTestDrive>();
    drive->tracks = {Pcm(250001, 7)};
    CdInstallTestDrives({drive});
    ASSERT_TRUE(Init());
    const HSTREAM stream = BASS_CD_StreamCreate(0, 0, BASS_STREAM_DECODE);
    ASSERT_NE(stream, 0u);
    EXPECT_EQ(BASS_ChannelSetPosition(stream, 3, BASS_POS_BYTE), 1);
    std::vector<uint8_t> buffer(100000);
    std::vector<uint8_t> all;
    for (DWORD expected : {DWORD{100000}, DWORD{100000}, DWORD{49998}, DWORD{0}}) {
        const DWORD got = BASS_ChannelGetData(stream, buffer.data(), 100000);
        ASSERT_EQ(got, expected);
        all.insert(all.end(), buffer.begin(), buffer.begin() + got);
    }
    EXPECT_TRUE(std::equal(all.begin(), all.end(), drive->tracks[0].pcm.begin() + 3,
                           drive->tracks[0].pcm.end()));
    BASS_ChannelSetPosition(stream, 0, BASS_POS_BYTE);
    drive->ready = false;
    EXPECT_EQ(BASS_ChannelGetData(stream, buffer.data(), 100000), Fail);
    BASS_StreamFree(stream);
}

TEST_F(TestDriveTest, WhileAStreamIsOpenTheDriveAnswersFromTheStateAtOpening) {
    auto drive = std::make_shared<CdTestDrive>();
    drive->tracks = {Pcm(1000, 0), Pcm(3000, 0)};
    CdInstallTestDrives({drive});
    ASSERT_TRUE(Init());
    const HSTREAM stream = BASS_CD_StreamCreate(0, 1, BASS_STREAM_DECODE);
    ASSERT_NE(stream, 0u);
    EXPECT_EQ(drive->streamsCreated, 1);
    EXPECT_EQ(drive->streamsOpen, 1);
    const int readyCalls = drive->isReadyCalls;
    const int trackCalls = drive->getTracksCalls;

    // The user ejects the disc while the capture reads.
    drive->ready = false;
    drive->doorOpen = true;
    drive->overrideTrackCount = true;
    drive->trackCount = 9;
    for (int poll = 0; poll < 3; ++poll) {
        EXPECT_EQ(BASS_CD_IsReady(0), 1);
        EXPECT_EQ(BASS_CD_DoorIsOpen(0), 0);
        EXPECT_EQ(BASS_CD_GetTracks(0), 2u);
        EXPECT_EQ(BASS_CD_GetTrackLength(0, 0), 1000u);
        EXPECT_EQ(BASS_CD_GetTrackLength(0, 1), 3000u);
        EXPECT_EQ(BASS_CD_GetTrackLength(0, 2), Fail);
    }
    EXPECT_EQ(drive->isReadyCalls, readyCalls);
    EXPECT_EQ(drive->getTracksCalls, trackCalls);

    EXPECT_EQ(BASS_StreamFree(stream), 1);
    EXPECT_EQ(drive->streamsOpen, 0);
    EXPECT_EQ(BASS_CD_IsReady(0), 0);
    EXPECT_EQ(BASS_CD_DoorIsOpen(0), 1);
    EXPECT_EQ(BASS_CD_GetTracks(0), 9u);
    EXPECT_EQ(drive->isReadyCalls, readyCalls + 1);
    EXPECT_EQ(drive->getTracksCalls, trackCalls + 1);
}

// The CD-TEXT block: its exact layout (only fields with a value, track + 1 as the number, a final
// zero byte), its record read back, and null without a disc or without any text.
TEST_F(TestDriveTest, CdTextBlockOfATestDrive) {
    auto drive = std::make_shared<CdTestDrive>();
    drive->title = "Album";
    drive->tracks = {Pcm(1000, 0), Pcm(1000, 1), Pcm(1000, 2)};
    drive->tracks[0].title = "One";
    drive->tracks[2].title = "Three";
    drive->tracks[2].performer = "Guest";
    auto plain = std::make_shared<CdTestDrive>();
    plain->tracks = {Pcm(1000, 0)};
    CdInstallTestDrives({drive, plain});
    ASSERT_TRUE(Init());

    const char* block = BASS_CD_GetID(0, BASS_CDID_TEXT);
    ASSERT_NE(block, nullptr);
    const std::string expected = "TITLE0=Album\0TITLE1=One\0TITLE3=Three\0PERFORMER3=Guest\0\0"s;
    EXPECT_EQ(std::string(block, expected.size()), expected);
    CdDiscText text;
    text.disc.title = "Album";
    text.tracks = {{"One", ""}, {}, {"Three", "Guest"}};
    EXPECT_EQ(DecodeCdTextBlock(block), text);

    EXPECT_EQ(BASS_CD_GetID(1, BASS_CDID_TEXT), nullptr);
    EXPECT_EQ(BASS_CD_GetID(2, BASS_CDID_TEXT), nullptr);
    drive->ready = false;
    EXPECT_EQ(BASS_CD_GetID(0, BASS_CDID_TEXT), nullptr);
}

// Blocks from elsewhere: odd strings are passed over, not trusted.
TEST_F(TestDriveTest, CdTextBlockDecodingPassesOverOddStrings) {
    const std::string block =
        "TITLE0=A=B\0noequals\0TITLE=x\0TITLE100=x\0GENRE2=Pop\0PERFORMER2=P\0TITLEx1=y\0\0"s;
    CdDiscText expected;
    expected.disc.title = "A=B";
    expected.tracks = {{}, {"", "P"}};
    EXPECT_EQ(DecodeCdTextBlock(block.c_str()), expected);
    EXPECT_TRUE(DecodeCdTextBlock(nullptr).Empty());
    EXPECT_EQ(EncodeCdTextBlock(expected), "TITLE0=A=B\0PERFORMER2=P\0\0"s);
    EXPECT_EQ(EncodeCdTextBlock(CdDiscText{}), "");
}

} // namespace
