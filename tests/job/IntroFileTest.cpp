// The intro as a file, through the whole job on a test drive with CD-TEXT: the tag's chapters at
// the segments' places (short tracks, a data track, an offset), the exact decoded length at a
// constant and a variable bitrate, the cue sheet, the name from the disc, and with tags off the
// very stream the encoder makes on its own.

#include "cdaudio/BASSCD.h"
#include "cdaudio/CdTestDrives.h"
#include "encoder/LameCoder.h"
#include "job/IntroJob.h"
#include "tools/TestDiscSignal.h"

#include "tests/support/QuietView.h"
#include "tests/support/Mp3Decode.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <taglib/chapterframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

CdTestTrack SignalTrack(int k, double seconds, const char* title, const char* performer) {
    CdTestTrack t;
    t.pcm.resize(static_cast<size_t>(seconds * 44100) * 4);
    TestDiscSignal::Fill(k, 0, t.pcm.data(), t.pcm.size());
    t.title = title;
    t.performer = performer;
    return t;
}

// The ID3v2 chapters of a file as (start ms, end ms, title).
struct Chapter {
    unsigned start, end;
    std::string title;
    bool operator==(const Chapter&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Chapter& c) {
    return out << c.start << "-" << c.end << " " << c.title;
}
std::vector<Chapter> Chapters(const std::string& path) {
    std::vector<Chapter> chapters;
    TagLib::MPEG::File file(path.c_str(), false);
    if (!file.hasID3v2Tag())
        return chapters;
    for (const auto* frame : file.ID3v2Tag()->frameListMap()["CHAP"]) {
        const auto* chapter = dynamic_cast<const TagLib::ID3v2::ChapterFrame*>(frame);
        const auto& titles = chapter->embeddedFrameListMap()["TIT2"];
        chapters.push_back({chapter->startTime(), chapter->endTime(),
                            titles.isEmpty() ? "" : titles.front()->toString().to8Bit(true)});
    }
    return chapters;
}

class IntroFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        drive_ = std::make_shared<CdTestDrive>();
        // Offset 1 s, length 2 s: a full segment, a data track, a track that ends half-way
        // into its segment, one shorter than the offset, and a full one.
        drive_->title = "Альбом";
        drive_->performer = "Оркестр";
        drive_->tracks = {SignalTrack(1, 4, "Первая", "Оркестр"), SignalTrack(2, 4, "", ""),
                          SignalTrack(3, 2, "", "Гость"), SignalTrack(4, 0.5, "Short", ""),
                          SignalTrack(5, 4, "Last", "")};
        drive_->tracks[1].data = true;
        CdUseRealDrives(false);
        CdInstallTestDrives({drive_});
        ::unsetenv("VOZODAZ_DISC_IMAGES");
        ASSERT_NE(BASS_Init(-1, 44100, 32, nullptr, nullptr), 0);
        request_.drive = 0;
        request_.workFolder = tmp_.String();
        request_.offsetSeconds = 1;
        request_.lengthSeconds = 2;
        lame_.SetOnBeginFile(
            [this](TLameCoder*, uint16_t, std::string name) { wav_ = ReadAll(name); });
    }
    void TearDown() override {
        BASS_Free();
        CdInstallTestDrives({});
    }
    // What the encoder alone makes of the job's WAV with the job's settings and no Info frame
    // beyond what a VBR stream always has: the stream before this program knew of tags.
    std::vector<uint8_t> BareStream(bool vbr) {
        const fs::path wav = tmp_ / "again.wav";
        std::ofstream(wav, std::ios::binary)
            .write(reinterpret_cast<const char*>(wav_.data()), static_cast<long>(wav_.size()));
        TLameCoder lame;
        lame.SetEnableVBR(vbr);
        lame.SetVBRQuality(7);
        lame.SetBitrate(vbr ? 0 : 128); // the job sets no VBR floor
        lame.InputFiles().Add(wav.string());
        lame.OutputFiles().Add((tmp_ / "bare.mp3").string());
        lame.EncodeFiles();
        return ReadAll(tmp_ / "bare.mp3");
    }

    TTempDir tmp_{"introfile"};
    std::shared_ptr<CdTestDrive> drive_;
    TIntroRequest request_;
    TQuietView view_;
    TLameCoder lame_;
    std::vector<uint8_t> wav_;
};

TEST_F(IntroFileTest, ChaptersAtTheSegmentsAndTheExactLength) {
    const std::vector<Chapter> expected = {
        {0, 2000, "Первая"}, {2000, 3000, "Track 3 / Гость"}, {3000, 5000, "Last"}};
    for (const bool vbr : {false, true}) {
        SCOPED_TRACE(vbr ? "VBR" : "CBR");
        request_.compression = {vbr, 128, 7};
        const TIntroFiles files = RunIntroJobCore(request_, view_, lame_);
        EXPECT_EQ(Chapters(files.mp3Path), expected);
        const TDecodedMp3 decoded = DecodeMp3(files.mp3Path);
        ASSERT_TRUE(decoded.ok);
        // Exactly the WAV's 5 s, at whatever rate the engine chose for the quality step.
        EXPECT_EQ(wav_.size(), 44u + 5 * 176400);
        EXPECT_EQ(decoded.Frames() * 44100, 5u * 44100 * static_cast<size_t>(decoded.rate));
        EXPECT_TRUE(files.cuePath.empty());
        EXPECT_FALSE(fs::exists(tmp_ / "cd-intro.cue"));
    }
}

TEST_F(IntroFileTest, WithoutTagsTheStreamIsTheEncodersOwn) {
    request_.tags = false;
    for (const bool vbr : {false, true}) {
        SCOPED_TRACE(vbr ? "VBR" : "CBR");
        request_.compression = {vbr, 128, 7};
        const TIntroFiles files = RunIntroJobCore(request_, view_, lame_);
        EXPECT_TRUE(ReadAll(files.mp3Path) == BareStream(vbr));
        EXPECT_TRUE(Chapters(files.mp3Path).empty());
    }
}

TEST_F(IntroFileTest, CueSheetAndNameFromTheDisc) {
    request_.cueSheet = true;
    request_.nameFromDisc = true;
    const TIntroFiles files = RunIntroJobCore(request_, view_, lame_);
    const std::string name = "Оркестр - Альбом (intro)";
    EXPECT_EQ(files.mp3Path, (tmp_ / (name + ".mp3")).string());
    EXPECT_EQ(files.cuePath, (tmp_ / (name + ".cue")).string());
    const std::vector<uint8_t> sheet = ReadAll(files.cuePath);
    EXPECT_EQ(std::string(sheet.begin(), sheet.end()), "PERFORMER \"Оркестр\"\n"
                                                       "TITLE \"Альбом (intro)\"\n"
                                                       "FILE \"" +
                                                           name +
                                                           ".mp3\" MP3\n"
                                                           "  TRACK 01 AUDIO\n"
                                                           "    TITLE \"Первая\"\n"
                                                           "    INDEX 01 00:00:00\n"
                                                           "  TRACK 02 AUDIO\n"
                                                           "    TITLE \"Track 3\"\n"
                                                           "    PERFORMER \"Гость\"\n"
                                                           "    INDEX 01 00:02:00\n"
                                                           "  TRACK 03 AUDIO\n"
                                                           "    TITLE \"Last\"\n"
                                                           "    INDEX 01 00:03:00\n");
    EXPECT_EQ(fs::directory_iterator(tmp_.Path()) == fs::directory_iterator(), false);
    for (const auto& entry : fs::directory_iterator(tmp_.Path()))
        EXPECT_TRUE(entry.path() == files.mp3Path || entry.path() == files.cuePath) << entry.path();

    // A dot in the title is part of the name, not an extension to replace.
    drive_->title = "Vol. 2";
    EXPECT_EQ(RunIntroJobCore(request_, view_, lame_).mp3Path,
              (tmp_ / "Оркестр - Vol. 2 (intro).mp3").string());

    // Without CD-TEXT the given name stays and the segments are "Track N".
    drive_->title.clear();
    drive_->performer.clear();
    for (auto& track : drive_->tracks)
        track.title = track.performer = "";
    const TIntroFiles plain = RunIntroJobCore(request_, view_, lame_);
    EXPECT_EQ(plain.mp3Path, (tmp_ / "cd-intro.mp3").string());
    EXPECT_EQ(Chapters(plain.mp3Path),
              (std::vector<Chapter>{
                  {0, 2000, "Track 1"}, {2000, 3000, "Track 3"}, {3000, 5000, "Track 5"}}));
}

TEST_F(IntroFileTest, ACancelledJobGetsNeitherTagNorCueSheet) {
    request_.cueSheet = true;
    view_.cancel = true;
    const TIntroFiles files = RunIntroJobCore(request_, view_, lame_);
    EXPECT_TRUE(Chapters(files.mp3Path).empty());
    EXPECT_FALSE(fs::exists(tmp_ / "cd-intro.cue"));
}

} // namespace
