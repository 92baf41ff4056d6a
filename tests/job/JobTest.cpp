#include "cdaudio/BASSCD.h"
#include "cdaudio/CdCalls.h"
#include "cdaudio/CdTestSetup.h"
#include "encoder/LameCoder.h"
#include "job/IntroChoices.h"
#include "job/IntroFile.h"
#include "job/IntroJob.h"
#include "platform/TempFiles.h"
#include "tools/TestDiscSignal.h"

#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <algorithm>
#include <csignal>
#include <sys/resource.h>
#include <sys/xattr.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A job's message in the window's language has no English in it: no two Latin words in a row,
// once the paths (anything with a '/') and the drive's own name are left out. Program names and
// formats (beEncodeChunk, PCM) stand alone.
bool HasEnglishSentence(std::string text, const std::string& name = "cd-intro") {
    for (const std::string& own : {std::string("Test drive"), name})
        for (size_t at; !own.empty() && (at = text.find(own)) != std::string::npos;)
            text.erase(at, own.size());
    int latinInARow = 0;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = std::min(text.find_first_of(" \t\r\n", at), text.size());
        const std::string word = text.substr(at, end - at);
        at = end + 1;
        if (word.empty() || word.find('/') != std::string::npos)
            continue;
        const bool latin = std::count_if(word.begin(), word.end(), [](char c) {
                               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
                           }) >= 2;
        latinInARow = latin ? latinInARow + 1 : 0;
        if (latinInARow >= 2)
            return true;
    }
    return false;
}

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
    void Warning(const std::string& t) override { Log("Warning " + t); }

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

// Whether a view call shows the encoder at percent or further (its steps follow the reads).
bool LameAtLeast(const std::string& call, int percent) {
    return call.rfind("Lame ", 0) == 0 && call.back() == '%' &&
           std::stoi(call.substr(5)) >= percent;
}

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
        // The WAV as the encoder had it when it was done (the MP3 is encoded while the WAV is
        // written), before the job deletes it.
        lame_.SetOnBeginFile([this](TLameCoder*, uint16_t, std::string name) { wavPath_ = name; });
        lame_.SetOnEndFile(
            [this](TLameCoder*, uint16_t, std::string) { wavSeen_ = ReadAll(wavPath_); });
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
    std::string wavPath_;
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

    EXPECT_EQ(fs::path(files.wavPath).parent_path(), dir_);
    EXPECT_EQ(files.mp3Path, (dir_ / "cd-intro.mp3").string());
    EXPECT_FALSE(fs::exists(files.wavPath)) << "the WAV is deleted after encoding";
    EXPECT_FALSE(files.cancelled);
    EXPECT_GT(fs::file_size(files.mp3Path), 1000u);

    // Seconds 1-2 of every track; the second track ends half-way into its segment.
    std::vector<uint8_t> expected;
    for (const auto& t : drive_->tracks) {
        const auto s = Slice(t, 176400, 352800);
        expected.insert(expected.end(), s.begin(), s.end());
    }
    EXPECT_EQ(WavData().size(), 176400u + 88200u + 176400u);
    EXPECT_TRUE(WavData() == expected);

    const std::vector<std::string> want = {"GrabPos 0",
                                           "LamePos 0",
                                           "GrabMax 3",
                                           "LameMax 100",
                                           "Grab Ожидание",
                                           "Lame Ожидание",
                                           "GrabPos 1",
                                           "Grab Захват дорожки 1/3",
                                           "GrabPos 2",
                                           "Grab Захват дорожки 2/3",
                                           "Warning Дорожка 2 короче отрезка: взято 0 с из 1",
                                           "GrabPos 3",
                                           "Grab Захват дорожки 3/3",
                                           "Grab OK",
                                           "Lame OK"};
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
        {"length 0: nothing to encode", "0", "0", 2, 0},
        {"negative length", "0", "-3", 2, 0},
        {"offset past the end: nothing to encode", "5", "20", 2, 0},
        {"64-bit offsets do not wrap", "12174", "1", 2, 0},
        {"whole number of reads", "0", "250", 251, 250 * 176400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drive_->tracks = {SignalTrack(1, c.trackSeconds), SignalTrack(2, c.trackSeconds)};
        request_.offsetSeconds = SecondsFromText(c.secBegin, DefaultSecBegin);
        request_.lengthSeconds = SecondsFromText(c.secLen, DefaultSecLen);
        wavSeen_.clear();
        fs::remove_all(dir_);
        fs::create_directory(dir_);
        if (c.expectedBytesPerTrack == 0) {
            EXPECT_THROW(RunIntroJobCore(request_, view_, lame_), Exception);
            EXPECT_TRUE(fs::is_empty(dir_));
            continue;
        }
        RunIntroJobCore(request_, view_, lame_);
        ASSERT_EQ(WavData().size(), 2 * c.expectedBytesPerTrack);
        const auto first = Slice(drive_->tracks[0], 0, c.expectedBytesPerTrack);
        EXPECT_TRUE(std::equal(first.begin(), first.end(), WavData().begin()));
    }
}

TEST_F(JobTest, EmptyDiscIsAnErrorAndLeavesNothing) {
    try {
        RunIntroJobCore(request_, view_, lame_);
        ADD_FAILURE() << "an empty disc made an intro";
    } catch (const Exception& e) {
        EXPECT_NE(e.Message().find("нет звуковых дорожек"), std::string::npos) << e.Message();
    }
    const std::vector<std::string> want = {"GrabPos 0",   "LamePos 0",     "GrabMax 0",
                                           "LameMax 100", "Grab Ожидание", "Lame Ожидание",
                                           "Grab OK"};
    EXPECT_EQ(view_.calls, want);
    EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(JobTest, NegativeTrackCountEndsTheJobBeforeAnyFile) {
    drive_->overrideTrackCount = true;
    drive_->trackCount = 0xFFFFFFFE; // -2
    EXPECT_THROW(RunIntroJobCore(request_, view_, lame_), Exception);
    EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(JobTest, TrackCountFailingDuringCaptureEndsTheJob) {
    drive_->tracks = {SignalTrack(1, 1)};
    // Set-up sees 1 track; from then on the drive answers all bits set (the disc was ejected).
    view_.onCall = [this](TRecordingView&, const std::string& s) {
        if (s == "GrabMax 1") {
            drive_->overrideTrackCount = true;
            drive_->trackCount = 0xFFFFFFFF;
        }
    };
    request_.lengthSeconds = 1;
    EXPECT_THROW(RunIntroJobCore(request_, view_, lame_), Exception);
    for (const auto& c : view_.calls)
        EXPECT_EQ(c.find("4294967295"), std::string::npos) << c;
    EXPECT_EQ(drive_->streamsCreated, 0);
    EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(JobTest, CancelDuringCaptureEncodesNothingAndLeavesNothing) {
    drive_->tracks = {SignalTrack(1, 3), SignalTrack(2, 3), SignalTrack(3, 3)};
    view_.onCall = [](TRecordingView& v, const std::string& s) {
        if (s == "Grab Захват дорожки 2/3")
            v.onPump = [](TRecordingView& w) { w.cancel = true; };
    };
    EXPECT_TRUE(RunIntroJobCore(request_, view_, lame_).cancelled);
    EXPECT_TRUE(wavSeen_.empty()) << "the encoder did not run";
    for (const auto& c : view_.calls)
        EXPECT_NE(c.rfind("LamePos ", 0) == 0 && c != "LamePos 0", true) << c;
    EXPECT_TRUE(fs::is_empty(dir_));
    EXPECT_EQ(drive_->streamsOpen, 0);
}

TEST_F(JobTest, CancelBeforeATrackOpensNoStream) {
    drive_->tracks = {SignalTrack(1, 1), SignalTrack(2, 1)};
    view_.onCall = [](TRecordingView& v, const std::string& s) {
        if (s == "Lame Ожидание")
            v.cancel = true;
    };
    EXPECT_TRUE(RunIntroJobCore(request_, view_, lame_).cancelled);
    EXPECT_EQ(drive_->streamsCreated, 0);
    EXPECT_TRUE(fs::is_empty(dir_));
}

// The MP3 is encoded while the tracks are read: its bar moves before the capture is done, and a
// cancel then stops both, the encoder with no further step.
TEST_F(JobTest, CancelDuringEncodingLeavesNothing) {
    drive_->tracks = {SignalTrack(1, 30), SignalTrack(2, 30)};
    request_.lengthSeconds = 30;
    bool reading = true;
    size_t cancelledAt = 0;
    view_.onCall = [&](TRecordingView& v, const std::string& s) {
        if (s == "Grab OK")
            reading = false;
        if (cancelledAt == 0 && LameAtLeast(s, 10)) {
            EXPECT_TRUE(reading) << "the encoder waited for the capture";
            v.cancel = true;
            cancelledAt = v.calls.size();
        }
    };
    EXPECT_TRUE(RunIntroJobCore(request_, view_, lame_).cancelled);
    ASSERT_NE(cancelledAt, 0u);
    for (size_t i = cancelledAt; i < view_.calls.size(); ++i)
        EXPECT_NE(view_.calls[i].rfind("Lame", 0), 0u) << view_.calls[i];
    EXPECT_TRUE(wavSeen_.empty()) << "the encoder never finished";
    EXPECT_TRUE(fs::is_empty(dir_));
    EXPECT_EQ(drive_->streamsOpen, 0);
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
    // Runs in this order on one component: settings a job does not write stay from the last;
    // a VBR job sets no bitrate floor of its own (0), whatever the last job's bitrate was.
    const Case cases[] = {
        {false, 6, "192", false, 4, 192}, {false, -1, "", false, 4, 128},
        {false, 9, "320", false, 4, 320}, {true, 2, "Q+2", true, 7, 0},
        {true, -1, "", true, 10, 0},      {true, 9, "QMAX", true, 0, 0},
    };
    drive_->tracks = {SignalTrack(1, 1)};
    request_.lengthSeconds = 1;
    for (const Case& c : cases) {
        request_.compression = CompressionFromQualityList(c.useVBR, c.index, c.text);
        RunIntroJobCore(request_, view_, lame_);
        EXPECT_EQ(lame_.EnableVBR(), c.enableVBR) << c.text;
        // With tags on (the default) a constant bitrate gets its Info frame too.
        EXPECT_TRUE(lame_.WriteVBRHeader()) << c.text;
        EXPECT_EQ(lame_.VBRQuality(), c.vbrQuality) << c.text;
        EXPECT_EQ(lame_.Bitrate(), c.bitrate) << c.text;
    }
}

TEST_F(JobTest, FileNames) {
    EXPECT_EQ(IntroFileNames("/w", "best.of").wavPath, "/w/best.wav");
    EXPECT_EQ(IntroFileNames("/w/", "best.of").mp3Path, "/w/best.mp3");
    EXPECT_EQ(IntroFileNames("/w", "intro").mp3Path, "/w/intro.mp3");

    drive_->tracks = {SignalTrack(1, 1)};
    request_.lengthSeconds = 1;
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

// A full disk ends the job with the write error, which names the file and the system's reason;
// the job's WAV (which has no name of its own, so the error names it after the intro) is gone and
// nothing is encoded. A file size limit in a child process stands in for the disk.
TEST_F(JobTest, FullDiskEndsTheJobWithTheWriteError) {
    drive_->tracks = {SignalTrack(1, 2), SignalTrack(2, 2)};
    const int code = RunWithFileSizeLimit(44 + 250000, [&] {
        try {
            RunIntroJobCore(request_, view_, lame_);
            return 1;
        } catch (const EInOutError& e) {
            return std::string(e.what()) == "Не удалось записать " +
                                                (dir_ / "cd-intro.wav").string() +
                                                ": Файл слишком большой"
                       ? 0
                       : 2;
        }
    });
    ASSERT_EQ(code, 0) << "1: no error, 2: the error does not name the file, other: another error";
    EXPECT_TRUE(fs::is_empty(dir_));
}

// --- what a job leaves on disk and what it tells the user ---

namespace {

// The folder's entries, sorted by name.
std::vector<std::string> Entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void WriteFile(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

std::string ReadText(const fs::path& p) {
    const auto bytes = ReadAll(p);
    return {bytes.begin(), bytes.end()};
}

} // namespace

// Each row is a situation a user meets; every one ends with only the user's files and, when the
// job completed, the finished intro (and its cue sheet) in the folder. A file the job did not
// finish is never changed: the folder holds "the earlier intro" and whatever the row puts there,
// and only the files a row names as changed differ afterwards.
TEST_F(JobTest, FilesLeftAndWhatTheUserIsTold) {
    enum class Outcome { Done, Cancelled, Error };
    struct Case {
        const char* name;
        std::function<void()> arrange;
        Outcome outcome;
        const char* inError;              // part of the error's text
        std::vector<std::string> files;   // what the folder holds afterwards
        std::vector<std::string> changed; // files that were there before and are new now
        bool beforeCapture = false;       // refused before a track was opened
        // Files cannot grow past this many bytes from the view call limitFrom on (0: no limit);
        // the job then runs in a child process.
        uint64_t limit = 0;
        const char* limitFrom = "";
    };
    const std::string ownSheet = "REM COMMENT \"vozodaz intro\"\nFILE \"cd-intro.mp3\" MP3\n";
    const std::string usersSheet = "FILE \"cd-intro.bin\" BINARY\n  TRACK 01 AUDIO\n";
    const Case cases[] = {
        {"the user's own WAV of the same name",
         [this] { WriteFile(dir_ / "cd-intro.wav", "mine"); },
         Outcome::Done,
         "",
         {"cd-intro.mp3", "cd-intro.wav"},
         {"cd-intro.mp3"}},
        {"cancel during capture keeps the earlier intro",
         [this] {
             view_.onCall = [](TRecordingView& v, const std::string& s) {
                 if (s == "Grab Захват дорожки 2/3")
                     v.cancel = true;
             };
         },
         Outcome::Cancelled,
         "",
         {"cd-intro.mp3"},
         {}},
        {"cancel during encoding keeps the earlier intro",
         [this] {
             view_.onCall = [](TRecordingView& v, const std::string& s) {
                 if (LameAtLeast(s, 10))
                     v.cancel = true;
             };
         },
         Outcome::Cancelled,
         "",
         {"cd-intro.mp3"},
         {}},
        {"a cancel once the intro is being put in place comes too late",
         [this] {
             request_.cueSheet = true;
             view_.onCall = [](TRecordingView& v, const std::string& s) {
                 if (s == "Lame OK")
                     v.cancel = true;
             };
         },
         Outcome::Done,
         "",
         {"cd-intro.cue", "cd-intro.mp3"},
         {"cd-intro.mp3"}},
        {"the disc goes away during capture",
         [this] {
             view_.onCall = [this](TRecordingView&, const std::string& s) {
                 if (s == "Grab Захват дорожки 2/3") {
                     drive_->overrideTrackCount = true;
                     drive_->trackCount = 0xFFFFFFFF;
                 }
             };
         },
         Outcome::Error,
         "Диск извлечён или перестал читаться",
         {"cd-intro.mp3"},
         {}},
        {"another disc goes in between two tracks",
         [this] {
             view_.onCall = [this](TRecordingView&, const std::string& s) {
                 if (s == "Grab Захват дорожки 2/3")
                     drive_->tracks = {SignalTrack(1, 2), SignalTrack(2, 2), SignalTrack(3, 2),
                                       SignalTrack(4, 2), SignalTrack(5, 2)};
             };
         },
         Outcome::Error,
         "В приводе Test drive теперь другой диск: захват прерван",
         {"cd-intro.mp3"},
         {}},
        {"another disc of as many tracks goes in while the last track is read",
         [this] {
             view_.onCall = [this](TRecordingView& v, const std::string& s) {
                 if (s == "Grab Захват дорожки 3/3")
                     v.onPump = [this](TRecordingView&) {
                         drive_->tracks = {SignalTrack(1, 4), SignalTrack(2, 2), SignalTrack(3, 3)};
                     };
             };
         },
         Outcome::Error,
         "В приводе Test drive теперь другой диск: захват прерван",
         {"cd-intro.mp3"},
         {}},
        {"an audio track whose stream does not open",
         [this] { drive_->openFailure = "привод отказывает"; },
         Outcome::Error,
         "Дорожка 1 не открывается для чтения (привод Test drive): привод отказывает",
         {"cd-intro.mp3"},
         {}},
        {"a disc whose table of contents cannot be read says why",
         [this] {
             drive_->ready = false;
             drive_->status = CdDriveStatus{CdState::NoDevice, "устройства /dev/sr0 больше нет"};
         },
         Outcome::Error,
         "Не удалось прочитать оглавление диска: устройства /dev/sr0 больше нет",
         {"cd-intro.mp3"},
         {},
         true},
        {"a read error in the middle of a track",
         [this] {
             // The second read of track 2 fails: the first delivered 100000 bytes.
             view_.onCall = [this](TRecordingView& v, const std::string& s) {
                 if (s == "Grab Захват дорожки 2/3")
                     v.onPump = [this, reads = 0](TRecordingView&) mutable {
                         if (++reads == 2)
                             drive_->ready = false;
                     };
             };
         },
         Outcome::Error,
         "Ошибка чтения дорожки 2 на 0:0",
         {"cd-intro.mp3"},
         {}},
        {"an offset past the end of every track, among files named like temporaries",
         [this] {
             request_.offsetSeconds = 5;
             WriteFile(dir_ / ".vozodaz-2024-backup.mp3", "mine");
             WriteFile(dir_ / ".vozodaz-999999-notes1.txt", "mine");
         },
         Outcome::Error,
         "Ни одна дорожка не длиннее смещения (5 с)",
         {".vozodaz-2024-backup.mp3", ".vozodaz-999999-notes1.txt", "cd-intro.mp3"},
         {}},
        {"a length of 0",
         [this] { request_.lengthSeconds = 0; },
         Outcome::Error,
         "Длина отрезка 0 с",
         {"cd-intro.mp3"},
         {},
         true},
        {"a data track among the audio tracks adds nothing",
         [this] { drive_->tracks[1].data = true; },
         Outcome::Done,
         "",
         {"cd-intro.mp3"},
         {"cd-intro.mp3"}},
        {"a disc of data tracks only",
         [this] {
             for (auto& track : drive_->tracks)
                 track.data = true;
         },
         Outcome::Error,
         "нет звуковых дорожек",
         {"cd-intro.mp3"},
         {}},
        {"the name of the intro is taken by a folder",
         [this] {
             fs::remove(dir_ / "cd-intro.mp3");
             fs::create_directory(dir_ / "cd-intro.mp3");
         },
         Outcome::Error,
         "cd-intro.mp3 не заменяется: это папка",
         {"cd-intro.mp3"},
         {},
         true},
        {"the name of an Opus intro is taken by a folder",
         [this] {
             request_.format = TIntroFormat::Opus;
             fs::create_directory(dir_ / "cd-intro.opus");
         },
         Outcome::Error,
         "cd-intro.opus не заменяется: это папка",
         {"cd-intro.mp3", "cd-intro.opus"},
         {},
         true},
        {"a name with a double quote, with a cue sheet",
         [this] {
             request_.cueSheet = true;
             request_.workName = "cd \"intro\"";
         },
         Outcome::Error,
         "Лист CUE не может назвать файл cd \"intro\".mp3",
         {"cd-intro.mp3"},
         {},
         true},
        {"a name with a line break, with a cue sheet",
         [this] {
             request_.cueSheet = true;
             request_.workName = "cd\nintro";
         },
         Outcome::Error,
         "Лист CUE не может назвать файл cd\nintro.mp3",
         {"cd-intro.mp3"},
         {},
         true},
        {"an Opus intro where the sheet of an MP3 intro of its name is",
         [&] {
             request_.format = TIntroFormat::Opus;
             request_.cueSheet = true;
             WriteFile(dir_ / "cd-intro.cue", ownSheet);
         },
         Outcome::Error,
         "cd-intro.cue не заменяется: это лист CUE интро cd-intro.mp3",
         {"cd-intro.cue", "cd-intro.mp3"},
         {},
         true},
        {"a name that leaves only the extension",
         [this] { request_.workName = ".intro"; },
         Outcome::Error,
         "Из имени «.intro» не получается имя файла: остаётся только .mp3",
         {"cd-intro.mp3"},
         {},
         true},
        {"the name . ",
         [this] { request_.workName = "."; },
         Outcome::Error,
         "не получается имя файла",
         {"cd-intro.mp3"},
         {},
         true},
        {"a name longer than the file system takes",
         [this] { request_.workName = std::string(300, 'n'); },
         Outcome::Error,
         ": Слишком длинное имя файла (304 байт, можно не больше 255)",
         {"cd-intro.mp3"},
         {},
         true},
        {"a cue sheet of the user's where the intro's would go",
         [&] {
             request_.cueSheet = true;
             WriteFile(dir_ / "cd-intro.cue", usersSheet);
         },
         Outcome::Error,
         "cd-intro.cue не заменяется: этот файл записан не этой программой",
         {"cd-intro.cue", "cd-intro.mp3"},
         {},
         true},
        {"a folder where the intro's cue sheet would go",
         [this] {
             request_.cueSheet = true;
             fs::create_directory(dir_ / "cd-intro.cue");
         },
         Outcome::Error,
         "cd-intro.cue не заменяется",
         {"cd-intro.cue", "cd-intro.mp3"},
         {},
         true},
        {"the earlier intro's own cue sheet is replaced with the intro",
         [&] {
             request_.cueSheet = true;
             WriteFile(dir_ / "cd-intro.cue", ownSheet);
         },
         Outcome::Done,
         "",
         {"cd-intro.cue", "cd-intro.mp3"},
         {"cd-intro.cue", "cd-intro.mp3"}},
        {"a cue sheet that cannot be written leaves the earlier intro and sheet",
         [&] {
             request_.cueSheet = true;
             request_.tags = false;
             WriteFile(dir_ / "cd-intro.cue", ownSheet);
         },
         Outcome::Error,
         "Не удалось записать /cd-intro.cue: Файл слишком большой",
         {"cd-intro.cue", "cd-intro.mp3"},
         {},
         false,
         20,
         "Lame OK"},
        {"an MP3 that cannot be written names itself and the reason",
         [] {},
         Outcome::Error,
         "Не удалось записать /cd-intro.mp3: Файл слишком большой",
         {"cd-intro.mp3"},
         {},
         false,
         1000,
         "Grab OK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_);
        fs::create_directory(dir_);
        WriteFile(dir_ / "cd-intro.mp3", "the earlier intro");
        drive_->tracks = {SignalTrack(1, 3), SignalTrack(2, 3), SignalTrack(3, 3)};
        drive_->ready = true;
        drive_->overrideTrackCount = false;
        drive_->streamsCreated = 0;
        drive_->openFailure.reset();
        drive_->status.reset();
        view_ = TRecordingView();
        request_.offsetSeconds = 0;
        request_.lengthSeconds = 2;
        request_.workName = "cd-intro";
        request_.cueSheet = false;
        request_.tags = true;
        request_.format = TIntroFormat::Mp3;
        c.arrange();
        std::map<std::string, std::string> before;
        for (const std::string& name : Entries(dir_))
            if (fs::is_regular_file(dir_ / name))
                before[name] = ReadText(dir_ / name);

        std::string error;
        TIntroFiles files;
        // The error's text with the folder left out, so that a row can name a file in it.
        auto run = [&] {
            try {
                files = RunIntroJobCore(request_, view_, lame_);
            } catch (const Exception& e) {
                error = e.Message();
                for (size_t at; (at = error.find(dir_.string())) != std::string::npos;)
                    error.erase(at, dir_.string().size());
            }
        };
        if (c.limit == 0) {
            run();
        } else {
            const int code = RunWithFileSizeLimit(RLIM_INFINITY, [&] {
                view_.onCall = [&](TRecordingView&, const std::string& s) {
                    const struct rlimit size { c.limit, c.limit };
                    if (s == c.limitFrom)
                        ::setrlimit(RLIMIT_FSIZE, &size);
                };
                run();
                return error.find(c.inError) == std::string::npos     ? 1
                       : HasEnglishSentence(error, request_.workName) ? 2
                                                                      : 0;
            });
            ASSERT_EQ(code, 0) << "1: not the error expected, 2: English in the Russian text, "
                                  "other: the child failed";
            error = c.inError;
        }
        switch (c.outcome) {
        case Outcome::Done:
            EXPECT_EQ(error, "");
            EXPECT_FALSE(files.cancelled);
            EXPECT_GT(fs::file_size(dir_ / "cd-intro.mp3"), 1000u);
            break;
        case Outcome::Cancelled:
            EXPECT_EQ(error, "");
            EXPECT_TRUE(files.cancelled);
            break;
        case Outcome::Error:
            EXPECT_NE(error.find(c.inError), std::string::npos) << error;
            EXPECT_FALSE(HasEnglishSentence(error, request_.workName)) << error;
            break;
        }
        EXPECT_EQ(Entries(dir_), c.files);
        for (const auto& [name, text] : before) {
            const bool changed =
                std::find(c.changed.begin(), c.changed.end(), name) != c.changed.end();
            EXPECT_EQ(ReadText(dir_ / name) != text, changed) << name;
        }
        if (c.beforeCapture) {
            EXPECT_EQ(drive_->streamsCreated, 0);
        }
        EXPECT_EQ(drive_->streamsOpen, 0);
    }
}

TEST_F(JobTest, ShortTracksAreWarnedAbout) {
    drive_->tracks = {SignalTrack(1, 4), SignalTrack(2, 1.5), SignalTrack(3, 0.5),
                      SignalTrack(4, 4)};
    request_.offsetSeconds = 1;
    request_.lengthSeconds = 2;
    RunIntroJobCore(request_, view_, lame_);
    std::vector<std::string> warnings;
    for (const auto& c : view_.calls)
        if (c.rfind("Warning ", 0) == 0)
            warnings.push_back(c);
    const std::vector<std::string> want = {"Warning Дорожка 2 короче отрезка: взято 0 с из 2",
                                           "Warning Дорожка 3 короче смещения (1 с): пропущена"};
    EXPECT_EQ(warnings, want);
    EXPECT_EQ(WavData().size(), (2 + 0.5 + 0 + 2) * 176400u);
}

// With a total, a track that gives less than its share (its sound starts later than the table of
// contents could tell) leaves the rest to the tracks after it: the intro still lasts the total.
TEST_F(JobTest, ATotalIsSharedAnewWhenATrackGivesLessThanItsShare) {
    drive_->tracks = {SignalTrack(1, 10), SignalTrack(2, 20)};
    std::fill(drive_->tracks[0].pcm.begin(), drive_->tracks[0].pcm.begin() + 5 * 176400, 0);
    request_.totalSeconds = 12;
    request_.startMode = audio::TStartMode::Sound;
    const TIntroFiles files = RunIntroJobCore(request_, view_, lame_);
    ASSERT_EQ(files.segments.size(), 2u);
    EXPECT_EQ(files.segments[0].trackStartFrame + files.segments[0].frames, 10 * 44100)
        << "from its sound to its end, less than the 6 s it was to give";
    EXPECT_GE(files.segments[0].trackStartFrame, 5 * 44100 - 441);
    EXPECT_EQ(files.segments[0].frames + files.segments[1].frames, 12 * 44100);
    EXPECT_EQ(WavData().size(), 12u * 176400);
}

// A job killed while it writes leaves nothing where the file system makes unnamed files; where it
// cannot, it leaves a named temporary file carrying the program's mark, which the next job in that
// folder removes. A file without the mark stays, whatever its name: the user's own, one of a
// running process, a copy of a temporary file under another name.
TEST_F(JobTest, AKilledJobsTemporaryFilesGoAndNoFileOfTheUsersDoes) {
    const std::string mark = "user.vozodaz.temporary";
    auto marked = [&](const std::string& name, const std::string& value) {
        WriteFile(dir_ / name, "temp");
        return ::setxattr((dir_ / name).c_str(), mark.c_str(), value.data(), value.size(), 0) == 0;
    };
    const bool marks = marked(".probe", ".probe");
    fs::remove(dir_ / ".probe");
    const std::string live = ".vozodaz-" + std::to_string(::getpid()) + "-abcDEF.wav";
    const std::string copy = ".vozodaz-2024-xyzXYZ.mp3";
    const std::vector<std::string> mine = {".vozodaz-2024-backup.mp3",
                                           ".vozodaz-999999-notes1.txt"};
    for (const std::string& name : mine)
        WriteFile(dir_ / name, "mine");
    marked(live, live);
    marked(copy, ".vozodaz-2024-abcDEF.mp3");
    std::vector<std::string> users = {mine[0], mine[1], live, copy};
    std::sort(users.begin(), users.end());
    drive_->tracks = {SignalTrack(1, 2), SignalTrack(2, 2)};
    request_.lengthSeconds = 2;
    // Where the file system keeps no mark (FAT on a USB stick), the registry in the cache folder
    // marks the file; where there is no registry either, the next job names what was left.
    struct Mode {
        const char* name;
        bool unnamed;
        bool marks;
        bool registry; // the cache folder, where the registry is, can be written
    };
    const TTempDir cache("job-cache");
    const Mode modes[] = {
        {"unnamed temporary files", true, true, true},
        {"named temporary files, marked", false, true, true},
        {"named temporary files in the registry", false, false, true},
        {"named temporary files without mark or registry", false, false, false},
    };
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.name);
        fs::remove(dir_ / "cd-intro.mp3");
        ::setenv("XDG_CACHE_HOME", mode.registry ? cache.String().c_str() : "/proc/no-cache", 1);
        UseUnnamedTempFiles(mode.unnamed);
        UseTempFileMarks(mode.marks);
        view_ = TRecordingView();
        view_.onCall = [](TRecordingView&, const std::string& s) {
            if (s == "Grab Захват дорожки 2/2")
                ::raise(SIGKILL);
        };
        EXPECT_EQ(RunWithFileSizeLimit(RLIM_INFINITY,
                                       [&] {
                                           RunIntroJobCore(request_, view_, lame_);
                                           return 0;
                                       }),
                  -1);
        view_.onCall = {};
        UseUnnamedTempFiles(true);
        std::vector<std::string> left = Entries(dir_);
        if (mode.unnamed) {
            EXPECT_EQ(left, users);
            UseTempFileMarks(true);
            continue;
        }
        // The WAV, and the MP3 encoded while the WAV is written.
        ASSERT_EQ(left.size(), users.size() + 2);
        std::vector<std::string> killed;
        for (const std::string& name : left)
            if (std::find(users.begin(), users.end(), name) == users.end())
                killed.push_back(name);
        RunIntroJobCore(request_, view_, lame_);
        UseTempFileMarks(true);
        left = Entries(dir_);
        left.erase(std::find(left.begin(), left.end(), "cd-intro.mp3"));
        std::vector<std::string> told;
        for (const std::string& c : view_.calls)
            for (const std::string& name : killed)
                if (c.find(name) != std::string::npos)
                    told.push_back(c);
        if (mode.registry) {
            EXPECT_EQ(left, users) << "the next job removes the killed job's WAV and MP3";
            EXPECT_EQ(told, std::vector<std::string>{});
            if (!mode.marks || !marks) {
                EXPECT_EQ(ReadText(cache.Path() / "vozodaz" / "temporaries"), "");
            }
        } else {
            EXPECT_EQ(left.size(), users.size() + 2) << "without a mark the files are left alone";
            ASSERT_EQ(told.size(), 2u);
            for (const std::string& name : killed) {
                SCOPED_TRACE(name);
                EXPECT_EQ(std::count(
                              told.begin(), told.end(),
                              "Warning Осталось от прерванного задания: " + (dir_ / name).string() +
                                  " (" +
                                  std::to_string((fs::file_size(dir_ / name) + 999999) / 1000000) +
                                  " МБ). Файл не помечен как временный файл программы "
                                  "и не удаляется; удалите его, если в этой папке не идёт "
                                  "ни одно задание"),
                          1);
                fs::remove(dir_ / name);
            }
        }
    }
    ::unsetenv("XDG_CACHE_HOME");
    for (const std::string& name : mine)
        EXPECT_EQ(ReadText(dir_ / name), "mine");
}

// A job killed at any step of putting its intro and cue sheet in place leaves the earlier intro
// with or without its sheet, or the new intro with or without its own, never an intro beside the
// sheet of another; what it left under temporary names the next job removes.
TEST_F(JobTest, AJobKilledWhileItsFilesGoInPlaceLeavesNoIntroBesideAnothersSheet) {
    const std::string mark = "user.vozodaz.temporary";
    WriteFile(dir_ / ".probe", "");
    const bool marks = ::setxattr((dir_ / ".probe").c_str(), mark.c_str(), "x", 1, 0) == 0;
    fs::remove(dir_ / ".probe");
    drive_->tracks = {SignalTrack(1, 2), SignalTrack(2, 2)};
    request_.lengthSeconds = 1;
    request_.cueSheet = true;
    const std::string earlierSheet =
        "REM COMMENT \"vozodaz intro\"\nFILE \"cd-intro.mp3\" MP3\nREM the earlier sheet\n";
    enum class Left { None, Earlier, New };
    const struct {
        int step;
        Left intro;
        Left sheet;
    } cases[] = {{0, Left::Earlier, Left::Earlier},
                 {1, Left::Earlier, Left::Earlier},
                 {2, Left::Earlier, Left::None},
                 {3, Left::New, Left::None},
                 {4, Left::New, Left::New}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        fs::remove_all(dir_);
        fs::create_directory(dir_);
        WriteFile(dir_ / "cd-intro.mp3", "the earlier intro");
        WriteFile(dir_ / "cd-intro.cue", earlierSheet);
        EXPECT_EQ(RunWithFileSizeLimit(RLIM_INFINITY,
                                       [&] {
                                           SetIntroCommitHook([&](int step) {
                                               if (step == c.step)
                                                   ::raise(SIGKILL);
                                           });
                                           RunIntroJobCore(request_, view_, lame_);
                                           return 0;
                                       }),
                  -1);
        auto left = [&](const char* name, const std::string& earlier) {
            if (!fs::exists(dir_ / name))
                return Left::None;
            return ReadText(dir_ / name) == earlier ? Left::Earlier : Left::New;
        };
        EXPECT_EQ(left("cd-intro.mp3", "the earlier intro"), c.intro);
        EXPECT_EQ(left("cd-intro.cue", earlierSheet), c.sheet);
        if (c.intro == Left::New) {
            EXPECT_GT(fs::file_size(dir_ / "cd-intro.mp3"), 1000u);
        }
        if (!marks)
            continue;
        RemoveStaleTempFiles(dir_.string(), "vozodaz");
        for (const std::string& name : Entries(dir_))
            EXPECT_NE(name[0], '.') << name;
    }
}

// The cue sheet of the disc image being read is never written over, even when it carries the
// program's mark and the work folder is spelled another way: the job refuses before the capture.
TEST_F(JobTest, TheDiscImagesOwnCueSheetIsNeverReplaced) {
    std::vector<char> bin(300 * 2352, 0);
    std::ofstream(dir_ / "album.bin", std::ios::binary)
        .write(bin.data(), static_cast<std::streamsize>(bin.size()));
    const std::string sheet = "REM COMMENT \"vozodaz intro\"\nFILE \"album.bin\" BINARY\n"
                              "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
    WriteFile(dir_ / "album.cue", sheet);
    fs::create_directory(dir_ / "sub");
    BASS_Free();
    CdInstallTestDrives({});
    ::setenv("VOZODAZ_DISC_IMAGES", (dir_ / "album.cue").c_str(), 1);
    ASSERT_NE(BASS_Init(-1, 44100, 32, nullptr, nullptr), 0);
    request_.workFolder = (dir_ / "sub" / "..").string();
    request_.workName = "album";
    request_.cueSheet = true;
    request_.lengthSeconds = 1;
    try {
        RunIntroJobCore(request_, view_, lame_);
        ADD_FAILURE() << "the image's cue sheet was replaced";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), (dir_ / "sub" / ".." / "album.cue").string() +
                                   " не заменяется: это файл читаемого образа диска");
    }
    for (const auto& c : view_.calls)
        EXPECT_EQ(c.rfind("Grab Захват", 0), std::string::npos) << c;
    EXPECT_EQ(ReadText(dir_ / "album.cue"), sheet);
    EXPECT_EQ(Entries(dir_), (std::vector<std::string>{"album.bin", "album.cue", "sub"}));
    ::unsetenv("VOZODAZ_DISC_IMAGES");
}

// A variable-bitrate intro does not depend on what the component encoded before.
TEST_F(JobTest, VbrIntroIsTheSameAfterAConstantBitrateJob) {
    drive_->tracks = {SignalTrack(1, 3), SignalTrack(2, 3)};
    request_.lengthSeconds = 3;
    request_.compression = {true, 0, 9};
    RunIntroJobCore(request_, view_, lame_);
    const auto first = ReadAll(dir_ / "cd-intro.mp3");
    request_.compression = {false, 320, 0};
    RunIntroJobCore(request_, view_, lame_);
    request_.compression = {true, 0, 9};
    RunIntroJobCore(request_, view_, lame_);
    EXPECT_TRUE(ReadAll(dir_ / "cd-intro.mp3") == first);
}

// Read through paranoia from an image whose source is made to fail: a sector that never reads is
// skipped and the user is told the track, the time and how much; a source that stops answering
// ends the job with the read error.
TEST_F(JobTest, UnreadableSectorsAreWarnedAboutAndADeadDriveIsAnError) {
    // Noise: paranoia matches re-reads by their content, and a tone repeats too often for that.
    std::vector<char> bin(600 * 2352);
    uint32_t state = 7;
    for (auto& byte : bin) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    std::ofstream(dir_ / "noise.bin", std::ios::binary)
        .write(bin.data(), static_cast<std::streamsize>(bin.size()));
    std::ofstream(dir_ / "noise.cue") << "FILE \"noise.bin\" BINARY\n  TRACK 01 AUDIO\n"
                                         "    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n"
                                         "    INDEX 01 00:04:00\n";
    BASS_Free();
    CdInstallTestDrives({});
    ::setenv("VOZODAZ_DISC_IMAGES", (dir_ / "noise.cue").c_str(), 1);
    CdReadImagesThroughParanoia(true);
    ASSERT_NE(BASS_Init(-1, 44100, 32, nullptr, nullptr), 0);
    request_.offsetSeconds = 1;
    request_.lengthSeconds = 2;
    // Track 2 starts at sector 300; its sector at 2.5 s never reads.
    CdSetSourceFilter([](int32_t sector, long count, uint8_t* buffer, const CdSourceRead& read) {
        const int32_t bad = 300 + 187;
        if (sector <= bad && bad < sector + count)
            return bad > sector ? read(sector, bad - sector, buffer) : -1L;
        return read(sector, count, buffer);
    });
    RunIntroJobCore(request_, view_, lame_);
    std::vector<std::string> warnings;
    for (const auto& c : view_.calls)
        if (c.rfind("Warning ", 0) == 0)
            warnings.push_back(c);
    ASSERT_EQ(warnings.size(), 1u) << ::testing::PrintToString(warnings);
    EXPECT_EQ(warnings[0].rfind("Warning Дорожка 2, 0:02: не читается, пропущено ", 0), 0u)
        << warnings[0];

    CdSetSourceFilter([](int32_t, long, uint8_t*, const CdSourceRead&) { return -1L; });
    try {
        RunIntroJobCore(request_, view_, lame_);
        ADD_FAILURE() << "a dead drive made an intro";
    } catch (const Exception& e) {
        // The drive, a disc image, is as ready as ever: the error names it, and the reads that
        // failed in a row before the reader gave up.
        const std::string what = e.what();
        EXPECT_EQ(what.rfind("Ошибка чтения дорожки 1 на 0:01 (привод ", 0), 0u) << what;
        const std::string cause = "): диск здесь не читается: 64 чтений подряд не удались";
        EXPECT_EQ(what.substr(what.size() - std::min(what.size(), cause.size())), cause) << what;
    }
    CdSetSourceFilter({});
    CdReadImagesThroughParanoia(false);
    ::unsetenv("VOZODAZ_DISC_IMAGES");
}

// A track plan takes only the tracks it names, each from its own start (or the common offset) for
// its own length (or the common one); the WAV the encoder gets is those pieces of those tracks, to
// the sample, and the tracks left out are never opened. A plan that cannot fit the disc is an
// error before any track is opened or file made.
TEST_F(JobTest, TrackPlansTakeTheirTracksFromTheirStarts) {
    constexpr int64_t S = 44100; // sample frames a second
    struct Piece {
        int track;
        int64_t startFrame;
        int64_t frames;
    };
    struct Case {
        const char* name;
        std::vector<TTrackPlan> plan;
        std::vector<Piece> want; // empty: the job fails with error
        const char* error = "";
        std::vector<std::string> warnings = {};
    };
    auto own = [](int first, int last, std::optional<int64_t> start, std::optional<int64_t> n) {
        TTrackPlan e;
        e.first = first;
        e.last = last;
        e.startFrame = start;
        e.frames = n;
        return e;
    };
    // Tracks of 3, 2, 3 and 2.5 s; the common segment is 1-2 s.
    const Case cases[] = {
        {"tracks left out", {own(1, 1, {}, {}), own(3, 3, {}, {})}, {{1, S, S}, {3, S, S}}},
        {"open range", {own(3, 0, {}, {})}, {{3, S, S}, {4, S, S}}},
        {"own starts, to the frame",
         {own(1, 0, {}, {}), own(2, 2, 7, {}), own(4, 4, S / 2 + 1, {})},
         {{1, S, S}, {2, 7, S}, {3, S, S}, {4, S / 2 + 1, S}}},
        {"own lengths, one with an own start",
         {own(2, 3, {}, S / 4), own(3, 3, 3, 3 * S)},
         {{2, S, S / 4}, {3, 3, 3 * S - 3}},
         "",
         {"Warning Дорожка 3 короче отрезка: взято 2 с из 3"}},
        {"a start in the last second is cut",
         {own(2, 2, 2 * S - 1, {})},
         {{2, 2 * S - 1, 1}},
         "",
         {"Warning Дорожка 2 короче отрезка: взято 0 с из 1"}},
        {"empty plan", {}, {}, "План не берёт ни одной дорожки: сжимать нечего"},
        {"a track the disc lacks",
         {own(1, 1, {}, {}), own(5, 5, {}, {})},
         {},
         "На диске нет дорожки 5 (дорожек: 4)"},
        {"an open range from a track the disc lacks",
         {own(5, 0, {}, {})},
         {},
         "На диске нет дорожки 5 (дорожек: 4)"},
        {"a range past the last track",
         {own(2, 7, {}, {})},
         {},
         "На диске нет дорожки 7 (дорожек: 4)"},
        {"a start at the track's end",
         {own(1, 0, {}, {}), own(2, 2, 2 * S, {})},
         {},
         "Дорожка 2: начало 0:02 за её концом (0:02)"},
    };
    drive_->tracks = {SignalTrack(1, 3), SignalTrack(2, 2), SignalTrack(3, 3), SignalTrack(4, 2.5)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drive_->streamsCreated = 0;
        view_ = TRecordingView();
        wavSeen_.clear();
        request_.offsetSeconds = 1;
        request_.lengthSeconds = 1;
        request_.cueSheet = true;
        request_.trackPlan = c.plan;
        if (c.want.empty()) {
            try {
                RunIntroJobCore(request_, view_, lame_);
                ADD_FAILURE() << "no error";
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), c.error);
            }
            EXPECT_EQ(drive_->streamsCreated, 0);
            EXPECT_TRUE(fs::is_empty(dir_));
            continue;
        }
        const TIntroFiles files = RunIntroJobCore(request_, view_, lame_);
        std::vector<uint8_t> expected;
        ASSERT_EQ(files.segments.size(), c.want.size());
        for (size_t i = 0; i < c.want.size(); ++i) {
            const Piece& p = c.want[i];
            EXPECT_EQ(files.segments[i].trackNumber, p.track);
            EXPECT_EQ(files.segments[i].trackStartFrame, p.startFrame);
            EXPECT_EQ(files.segments[i].frames, p.frames);
            const auto s = Slice(drive_->tracks[static_cast<size_t>(p.track - 1)],
                                 static_cast<size_t>(p.startFrame * 4),
                                 static_cast<size_t>((p.startFrame + p.frames) * 4));
            expected.insert(expected.end(), s.begin(), s.end());
        }
        EXPECT_TRUE(WavData() == expected);
        // Tracks left out are not opened, and have no cue entry.
        EXPECT_EQ(drive_->streamsCreated, static_cast<int>(c.want.size()));
        std::ifstream cue(files.cuePath);
        const std::string sheet{std::istreambuf_iterator<char>(cue), {}};
        size_t entries = 0;
        for (size_t at = sheet.find("TRACK "); at != std::string::npos;
             at = sheet.find("TRACK ", at + 1))
            ++entries;
        EXPECT_EQ(entries, c.want.size());
        std::vector<std::string> warnings;
        for (const auto& call : view_.calls)
            if (call.rfind("Warning ", 0) == 0)
                warnings.push_back(call);
        EXPECT_EQ(warnings, c.warnings);
        fs::remove(files.mp3Path);
        fs::remove(files.cuePath);
    }
}

// A plan that takes every track as the common options say makes the very intro no plan makes.
TEST_F(JobTest, APlanOfEveryTrackMakesTheIntroOfNoPlan) {
    drive_->tracks = {SignalTrack(1, 3), SignalTrack(2, 1.5), SignalTrack(3, 3)};
    request_.offsetSeconds = 1;
    request_.lengthSeconds = 1;
    const std::vector<uint8_t> plain = ReadAll(RunIntroJobCore(request_, view_, lame_).mp3Path);
    request_.trackPlan = std::vector<TTrackPlan>{TTrackPlan{}};
    const std::vector<uint8_t> planned = ReadAll(RunIntroJobCore(request_, view_, lame_).mp3Path);
    EXPECT_GT(plain.size(), 1000u);
    EXPECT_TRUE(plain == planned);
}
