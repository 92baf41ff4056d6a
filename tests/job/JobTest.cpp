#include "cdaudio/BASSCD.h"
#include "cdaudio/CdTestDrives.h"
#include "encoder/LameCoder.h"
#include "job/IntroChoices.h"
#include "job/IntroJob.h"
#include "tools/TestDiscSignal.h"

#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Records what the job does to its view; a test may cancel from any pump or label.
class TRecordingView : public TProgressView {
  public:
    void SetGrabMax(int max) override { Log("GrabMax " + std::to_string(max)); }
    void SetGrabPosition(int p) override { Log("GrabPos " + std::to_string(p)); }
    void SetGrabText(const std::string& t) override { Log("Grab " + t); }
    void SetLameMax(int max) override { Log("LameMax " + std::to_string(max)); }
    void SetLamePosition(int p) override { Log("LamePos " + std::to_string(p)); }
    void SetLameText(const std::string& t) override { Log("Lame " + t); }
    void ProcessMessages() override {
        ++pumps;
        if (onPump)
            onPump(*this);
    }
    bool CancelRequested() const override { return cancel; }

    void Log(const std::string& s) {
        calls.push_back(s);
        if (onCall)
            onCall(*this, s);
    }
    // The calls without the encoder's percentages, which depend on the chunk count.
    std::vector<std::string> WithoutPercent() const {
        std::vector<std::string> out;
        for (const auto& c : calls)
            if ((c.rfind("LamePos ", 0) != 0 || c == "LamePos 0") &&
                !(c.rfind("Lame ", 0) == 0 && c.back() == '%'))
                out.push_back(c);
        return out;
    }

    std::vector<std::string> calls;
    int pumps = 0;
    bool cancel = false;
    std::function<void(TRecordingView&)> onPump;
    std::function<void(TRecordingView&, const std::string&)> onCall;
};

std::vector<uint8_t> ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A track of the test-disc signal for track number k, seconds long (fractions allowed).
CdTestTrack SignalTrack(int k, double seconds) {
    CdTestTrack t;
    t.pcm.resize(static_cast<size_t>(seconds * 44100) * 4);
    TestDiscSignal::Fill(k, 0, t.pcm.data(), t.pcm.size());
    return t;
}

class JobTest : public ::testing::Test {
  protected:
    void SetUp() override {
        drive_ = std::make_shared<CdTestDrive>();
        CdUseRealDrives(false);
        CdInstallTestDrives({drive_});
        ::unsetenv("VOZODAZ_DISC_IMAGES");
        ASSERT_NE(BASS_Init(-1, 44100, 32, nullptr, nullptr), 0);
        request_.drive = 0;
        request_.workFolder = dir_.string();
        // The WAV as the encoder finds it, before the job deletes it.
        lame_.SetOnBeginFile(
            [this](TLameCoder*, uint16_t, std::string name) { wavSeen_ = ReadAll(name); });
        lame_.SetOnProgress([this](TLameCoder* sender, uint16_t percent) {
            IntroLameProgress(*sender, view_, percent);
        });
    }
    void TearDown() override {
        BASS_Free();
        CdInstallTestDrives({});
    }
    // The sample data of the WAV the encoder was given.
    std::vector<uint8_t> WavData() const {
        return wavSeen_.size() < 44 ? std::vector<uint8_t>{}
                                    : std::vector<uint8_t>(wavSeen_.begin() + 44, wavSeen_.end());
    }

    TTempDir tmp_{"job"};
    const fs::path dir_ = tmp_.Path();
    std::shared_ptr<CdTestDrive> drive_;
    TIntroRequest request_;
    TRecordingView view_;
    TLameCoder lame_;
    std::vector<uint8_t> wavSeen_;
};

std::vector<uint8_t> Slice(const CdTestTrack& t, size_t from, size_t to) {
    from = std::min(from, t.pcm.size());
    to = std::min(to, t.pcm.size());
    return {t.pcm.begin() + static_cast<long>(from), t.pcm.begin() + static_cast<long>(to)};
}

} // namespace

TEST_F(JobTest, ThreeTracksInOrderWithTheViewCallsInOrder) {
    drive_->tracks = {SignalTrack(1, 3), SignalTrack(2, 1.5), SignalTrack(3, 3)};
    request_.offsetSeconds = 1;
    request_.lengthSeconds = 1;
    const TIntroFiles files = RunIntroJobCore(request_, view_, lame_);

    EXPECT_EQ(files.wavPath, (dir_ / "cd-intro.wav").string());
    EXPECT_EQ(files.mp3Path, (dir_ / "cd-intro.mp3").string());
    EXPECT_FALSE(fs::exists(files.wavPath)) << "the WAV is deleted after encoding";
    EXPECT_GT(fs::file_size(files.mp3Path), 1000u);

    // Seconds 1-2 of every track; the second track ends half-way into its segment.
    std::vector<uint8_t> expected;
    for (const auto& t : drive_->tracks) {
        const auto s = Slice(t, 176400, 352800);
        expected.insert(expected.end(), s.begin(), s.end());
    }
    EXPECT_EQ(WavData().size(), 176400u + 88200u + 176400u);
    EXPECT_TRUE(WavData() == expected);

    const std::vector<std::string> want = {"GrabPos 0",     "LamePos 0",
                                           "GrabMax 3",     "LameMax 100",
                                           "Grab Ожидание", "Lame Ожидание",
                                           "GrabPos 1",     "Grab Захват дорожки 1/3",
                                           "GrabPos 2",     "Grab Захват дорожки 2/3",
                                           "GrabPos 3",     "Grab Захват дорожки 3/3",
                                           "Grab OK",       "Lame OK"};
    EXPECT_EQ(view_.WithoutPercent(), want);
    EXPECT_EQ(view_.calls[view_.calls.size() - 2], "Lame 100%");
    EXPECT_EQ(drive_->streamsOpen, 0);
}

TEST_F(JobTest, SegmentBoundsFromTheWindowsTexts) {
    struct Case {
        const char* name;
        const char* secBegin;
        const char* secLen;
        double trackSeconds;
        size_t expectedBytesPerTrack;
    };
    const Case cases[] = {
        {"defaults for words", "x", "", 25, 20 * 176400},
        {"length 0 reads once, writes nothing", "0", "0", 2, 0},
        {"negative length", "0", "-3", 2, 0},
        {"offset past the end", "5", "20", 2, 0},
        {"64-bit offsets do not wrap", "12174", "1", 2, 0},
        {"whole number of reads", "0", "250", 251, 250 * 176400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drive_->tracks = {SignalTrack(1, c.trackSeconds), SignalTrack(2, c.trackSeconds)};
        request_.offsetSeconds = SecondsFromText(c.secBegin, DefaultSecBegin);
        request_.lengthSeconds = SecondsFromText(c.secLen, DefaultSecLen);
        wavSeen_.clear();
        RunIntroJobCore(request_, view_, lame_);
        ASSERT_EQ(WavData().size(), 2 * c.expectedBytesPerTrack);
        const auto first = Slice(drive_->tracks[0], 0, c.expectedBytesPerTrack);
        EXPECT_TRUE(std::equal(first.begin(), first.end(), WavData().begin()));
    }
}

TEST_F(JobTest, EmptyDiscStillEncodes) {
    RunIntroJobCore(request_, view_, lame_);
    EXPECT_EQ(wavSeen_.size(), 44u);
    const std::vector<std::string> want = {"GrabPos 0",   "LamePos 0",     "GrabMax 0",
                                           "LameMax 100", "Grab Ожидание", "Lame Ожидание",
                                           "Grab OK",     "Lame OK"};
    EXPECT_EQ(view_.calls, want) << "no progress event for a WAV without samples";
    EXPECT_TRUE(fs::exists(dir_ / "cd-intro.mp3"));
    EXPECT_FALSE(fs::exists(dir_ / "cd-intro.wav"));
}

TEST_F(JobTest, NegativeTrackCountEndsTheJobBeforeAnyFile) {
    drive_->overrideTrackCount = true;
    drive_->trackCount = 0xFFFFFFFE; // -2
    EXPECT_THROW(RunIntroJobCore(request_, view_, lame_), Exception);
    EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(JobTest, EndlessTrackCountRunsUntilCancel) {
    drive_->tracks = {SignalTrack(1, 1)};
    // Set-up sees 1 track; from then on the drive answers all bits set.
    view_.onCall = [this](TRecordingView& v, const std::string& s) {
        if (s == "GrabMax 1") {
            drive_->overrideTrackCount = true;
            drive_->trackCount = 0xFFFFFFFF;
        }
        if (s.rfind("Grab Захват дорожки 5/", 0) == 0)
            v.cancel = true;
    };
    request_.lengthSeconds = 1;
    RunIntroJobCore(request_, view_, lame_);
    EXPECT_NE(std::find(view_.calls.begin(), view_.calls.end(), "Grab Захват дорожки 4/4294967295"),
              view_.calls.end());
    EXPECT_EQ(WavData().size(), 176400u) << "tracks without a stream add nothing";
    EXPECT_EQ(drive_->streamsOpen, 0);
}

TEST_F(JobTest, CancelDuringCaptureKeepsWhatWasReadAndEncodesOneChunk) {
    drive_->tracks = {SignalTrack(1, 3), SignalTrack(2, 3), SignalTrack(3, 3)};
    view_.onCall = [](TRecordingView& v, const std::string& s) {
        if (s == "Grab Захват дорожки 2/3")
            v.onPump = [](TRecordingView& w) { w.cancel = true; };
    };
    RunIntroJobCore(request_, view_, lame_);
    EXPECT_EQ(WavData().size(), 3u * 176400) << "only the first track";
    int progressEvents = 0;
    for (const auto& c : view_.calls)
        progressEvents += c.rfind("LamePos ", 0) == 0 && c != "LamePos 0";
    EXPECT_EQ(progressEvents, 1) << "the encoder stops after its first chunk";
    EXPECT_EQ(view_.calls.back(), "Lame OK");
    EXPECT_FALSE(fs::exists(dir_ / "cd-intro.wav"));
    EXPECT_TRUE(fs::exists(dir_ / "cd-intro.mp3"));
    EXPECT_EQ(drive_->streamsOpen, 0);
}

TEST_F(JobTest, CancelBeforeATrackOpensNoStream) {
    drive_->tracks = {SignalTrack(1, 1), SignalTrack(2, 1)};
    view_.onCall = [](TRecordingView& v, const std::string& s) {
        if (s == "Lame Ожидание")
            v.cancel = true;
    };
    RunIntroJobCore(request_, view_, lame_);
    EXPECT_EQ(drive_->streamsCreated, 0);
    EXPECT_EQ(wavSeen_.size(), 44u);
}

TEST_F(JobTest, CancelDuringEncodingLeavesAShortMp3) {
    drive_->tracks = {SignalTrack(1, 30)};
    request_.lengthSeconds = 30;
    view_.onCall = [](TRecordingView& v, const std::string& s) {
        if (s == "Lame 10%")
            v.cancel = true;
    };
    RunIntroJobCore(request_, view_, lame_);
    EXPECT_EQ(view_.calls.back(), "Lame OK");
    EXPECT_EQ(view_.calls[view_.calls.size() - 2], "Lame 10%");
    EXPECT_FALSE(fs::exists(dir_ / "cd-intro.wav"));
    // 30 s at 128 kbit/s is about 480 kB; a tenth of it was written.
    EXPECT_LT(fs::file_size(dir_ / "cd-intro.mp3"), 100000u);
}

TEST_F(JobTest, CompressionSettingsFromTheWindowsQualityList) {
    struct Case {
        bool useVBR;
        int32_t index;
        const char* text;
        bool enableVBR;
        int32_t vbrQuality;
        uint32_t bitrate;
    };
    // Runs in this order on one component: settings a job does not write stay from the last.
    const Case cases[] = {
        {false, 6, "192", false, 4, 192}, {false, -1, "", false, 4, 128},
        {false, 9, "320", false, 4, 320}, {true, 2, "Q+2", true, 7, 320},
        {true, -1, "", true, 10, 320},    {true, 9, "QMAX", true, 0, 320},
    };
    for (const Case& c : cases) {
        request_.compression = CompressionFromQualityList(c.useVBR, c.index, c.text);
        RunIntroJobCore(request_, view_, lame_);
        EXPECT_EQ(lame_.EnableVBR(), c.enableVBR) << c.text;
        EXPECT_EQ(lame_.WriteVBRHeader(), c.enableVBR) << c.text;
        EXPECT_EQ(lame_.VBRQuality(), c.vbrQuality) << c.text;
        EXPECT_EQ(lame_.Bitrate(), c.bitrate) << c.text;
    }
}

TEST_F(JobTest, FileNames) {
    EXPECT_EQ(IntroFileNames("/w", "best.of").wavPath, "/w/best.wav");
    EXPECT_EQ(IntroFileNames("/w/", "best.of").mp3Path, "/w/best.mp3");
    EXPECT_EQ(IntroFileNames("/w", "intro").mp3Path, "/w/intro.mp3");

    request_.workName = "best.of";
    RunIntroJobCore(request_, view_, lame_);
    EXPECT_TRUE(fs::exists(dir_ / "best.mp3"));
    EXPECT_FALSE(fs::exists(dir_ / "best.wav"));
}

TEST_F(JobTest, UnwritableFolderEndsTheJobWithTheFileError) {
    drive_->tracks = {SignalTrack(1, 1)};
    request_.workFolder = (dir_ / "missing").string();
    EXPECT_THROW(RunIntroJobCore(request_, view_, lame_), Exception);
    EXPECT_EQ(drive_->streamsCreated, 0);
    EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

// A full disk ends the job with the write error; the WAV stays as far as written, with a true
// header, and nothing is encoded. A file size limit in a child process stands in for the disk.
TEST_F(JobTest, FullDiskEndsTheJobWithTheWriteError) {
    drive_->tracks = {SignalTrack(1, 2), SignalTrack(2, 2)};
    const int code = RunWithFileSizeLimit(44 + 250000, [&] {
        try {
            RunIntroJobCore(request_, view_, lame_);
            return 1;
        } catch (const EWriteError&) {
            return 0;
        }
    });
    ASSERT_EQ(code, 0) << "1: no error, other: another error";
    const auto wav = ReadAll(dir_ / "cd-intro.wav");
    ASSERT_EQ(wav.size(), 44u + 250000u);
    const uint32_t dataSize = wav[40] | wav[41] << 8 | wav[42] << 16 | wav[43] << 24;
    EXPECT_EQ(dataSize, 250000u);
    EXPECT_FALSE(fs::exists(dir_ / "cd-intro.mp3"));
}
