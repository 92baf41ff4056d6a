// The intro as a file, through the whole job on a test drive with CD-TEXT: the tag's chapters at
// the segments' places (short tracks, a data track, an offset), the exact decoded length at a
// constant and a variable bitrate, the cue sheet, the name from the disc, and with tags off the
// very stream the encoder makes on its own. Then the titles from a web service on the loopback
// address for what the disc's CD-TEXT lacks, and every way that lookup can fail.

#include "cdaudio/BASSCD.h"
#include "cdaudio/CdTestSetup.h"
#include "encoder/LameCoder.h"
#include "job/IntroJob.h"
#include "tags/IntroCueSheet.h"
#include "tools/TestDiscSignal.h"

#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/Mp3Decode.h"
#include "tests/support/QuietView.h"
#include "tests/support/RecordedAnswers.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestImages.h"

#include <gtest/gtest.h>

#include <taglib/attachedpictureframe.h>
#include <taglib/chapterframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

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
        // The WAV as the encoder had it when it was done: the MP3 is encoded while the WAV is
        // written.
        lame_.SetOnBeginFile([this](TLameCoder*, uint16_t, std::string name) { wavPath_ = name; });
        lame_.SetOnEndFile(
            [this](TLameCoder*, uint16_t, std::string) { wav_ = ReadAll(wavPath_); });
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
    std::string wavPath_;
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
    EXPECT_EQ(std::string(sheet.begin(), sheet.end()), "REM COMMENT \"vozodaz intro\"\n"
                                                       "PERFORMER \"Оркестр\"\n"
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

// With overlapping joins the intro is an overlap shorter per join, and every track's chapter and
// cue mark sits in the middle of its overlap with the one before; a segment shorter than two
// overlaps gives each neighbour half of itself, and a track plan's gaps make no join.
TEST_F(IntroFileTest, OverlapsShortenTheIntroAndMarkEachTrackAtTheirMiddle) {
    struct Case {
        const char* name;
        int crossfadeMs;
        std::optional<std::vector<TTrackPlan>> plan;
        std::vector<Chapter> chapters;
        std::vector<std::string> indexes;
        unsigned ms; // of the whole intro
    };
    const Case cases[] = {
        {"400 ms",
         400,
         std::nullopt,
         {{0, 1800, "Первая"}, {1800, 2400, "Track 3 / Гость"}, {2400, 4200, "Last"}},
         {"00:00:00", "00:01:60", "00:02:30"},
         4200},
        {"1000 ms, half of the 1 s segment",
         1000,
         std::nullopt,
         {{0, 1750, "Первая"}, {1750, 2250, "Track 3 / Гость"}, {2250, 4000, "Last"}},
         {"00:00:00", "00:01:56", "00:02:19"},
         4000},
        {"tracks 1 and 5",
         400,
         std::vector<TTrackPlan>{{1, 1, {}, {}}, {5, 5, {}, {}}},
         {{0, 1800, "Первая"}, {1800, 3600, "Last"}},
         {"00:00:00", "00:01:60"},
         3600},
    };
    request_.cueSheet = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        request_.crossfadeMs = c.crossfadeMs;
        request_.trackPlan = c.plan;
        const TIntroFiles files = RunIntroJobCore(request_, view_, lame_);
        EXPECT_EQ(Chapters(files.mp3Path), c.chapters);
        const std::vector<uint8_t> sheet = ReadAll(files.cuePath);
        std::vector<std::string> indexes;
        const std::string text(sheet.begin(), sheet.end());
        for (size_t at = text.find("INDEX 01 "); at != std::string::npos;
             at = text.find("INDEX 01 ", at + 1))
            indexes.push_back(text.substr(at + 9, 8));
        EXPECT_EQ(indexes, c.indexes);
        EXPECT_EQ(wav_.size(), 44u + c.ms * 1764 / 10);
        const TDecodedMp3 decoded = DecodeMp3(files.mp3Path);
        ASSERT_TRUE(decoded.ok);
        EXPECT_EQ(decoded.Frames(), c.ms * 441u / 10);
    }
}

TEST_F(IntroFileTest, ACancelledJobGetsNeitherTagNorCueSheet) {
    request_.cueSheet = true;
    view_.cancel = true;
    const TIntroFiles files = RunIntroJobCore(request_, view_, lame_);
    EXPECT_TRUE(Chapters(files.mp3Path).empty());
    EXPECT_FALSE(fs::exists(tmp_ / "cd-intro.cue"));
}

// The front cover of an intro as its tag holds it, "<MIME type>:<bytes>"; empty when it has none.
std::string FrontCover(const std::string& path) {
    TagLib::MPEG::File file(path.c_str(), false);
    if (!file.hasID3v2Tag())
        return {};
    std::string cover;
    for (TagLib::ID3v2::Frame* frame : file.ID3v2Tag()->frameListMap()["APIC"])
        if (auto* picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame))
            if (picture->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover)
                cover += picture->mimeType().to8Bit() + ":" +
                         std::string(picture->picture().data(), picture->picture().size());
    return cover;
}

// --cover: the file goes into the tag beside the chapters; without tags there is no cover; a file
// that cannot be used ends the job before the disc is read, naming the file, and an earlier
// intro stays as it was.
TEST_F(IntroFileTest, ACoverFileGoesIntoTheTagOrStopsTheJobBeforeTheCapture) {
    const fs::path cover = tmp_ / "cover.png";
    std::ofstream(cover, std::ios::binary) << TestPng(400, 400);
    request_.cover = TCoverSource::File;
    request_.coverFile = cover.string();
    const TIntroFiles files = RunIntroJobCore(request_, view_, lame_);
    EXPECT_EQ(FrontCover(files.mp3Path), "image/png:" + TestPng(400, 400));
    EXPECT_EQ(Chapters(files.mp3Path).size(), 3u);

    request_.tags = false;
    EXPECT_EQ(FrontCover(RunIntroJobCore(request_, view_, lame_).mp3Path), "");
    request_.tags = true;

    const std::vector<uint8_t> earlier = ReadAll(files.mp3Path);
    std::ofstream(tmp_ / "cover.gif", std::ios::binary) << "GIF89a";
    for (const std::string name : {"cover.gif", "missing.png"}) {
        SCOPED_TRACE(name);
        request_.coverFile = (tmp_ / name).string();
        wav_.clear();
        try {
            RunIntroJobCore(request_, view_, lame_);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_NE(e.Message().find(request_.coverFile), std::string::npos) << e.Message();
        }
        EXPECT_TRUE(wav_.empty()) << "the disc was read";
        EXPECT_EQ(ReadAll(files.mp3Path), earlier);
    }
}

// What the tag says of the whole intro: title, album, artist.
struct AlbumTag {
    std::string title, album, artist;
    bool operator==(const AlbumTag&) const = default;
};
std::ostream& operator<<(std::ostream& out, const AlbumTag& t) {
    return out << t.title << " | " << t.album << " | " << t.artist;
}
AlbumTag AlbumTagOf(const std::string& path) {
    TagLib::MPEG::File file(path.c_str(), false);
    if (!file.hasID3v2Tag())
        return {};
    const TagLib::ID3v2::Tag* tag = file.ID3v2Tag();
    return {tag->title().to8Bit(true), tag->album().to8Bit(true), tag->artist().to8Bit(true)};
}

// True when the text holds a control character (but for the line breaks of a sheet when
// lineBreaks) or a character that changes the direction of what follows it.
bool HoldsHiddenCharacters(const std::string& text, bool lineBreaks = false) {
    for (const char* mark : {"\u200e", "\u200f", "\u202a", "\u202b", "\u202c", "\u202d", "\u202e",
                             "\u2066", "\u2067", "\u2068", "\u2069"})
        if (text.find(mark) != std::string::npos)
            return true;
    return std::any_of(text.begin(), text.end(), [lineBreaks](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && !(lineBreaks && c == '\n')) || byte == 0x7F;
    });
}

// A disc's CD-TEXT is outside input: control characters and direction marks in it reach neither
// the file's name, nor its cue sheet, nor its tag, and a quote in it does not break the sheet.
// Each text is tried on a cue image (where a sheet can carry it) and on a drive, whose CD-TEXT
// may hold any byte.
TEST_F(IntroFileTest, HostileDiscTextReachesNoOutputUncleaned) {
    const struct {
        const char* name;
        std::string hostile;
        std::string clean; // what is left of it
    } cases[] = {
        {"ESC", "\x1b[31m", "[31m"}, {"BEL", "\a", ""},        {"0x01", "\x01", ""},
        {"DEL", "\x7f", ""},         {"U+202E", "\u202e", ""}, {"U+200F", "\u200f", ""},
        {"U+2066", "\u2066", ""},    {"quote", "\"", "\""},    {"newline", "\n", " "},
    };
    request_.cueSheet = true;
    request_.nameFromDisc = true;
    request_.offsetSeconds = 0;
    request_.lengthSeconds = 1;
    auto with = [](const char* before, const std::string& middle, const char* after) {
        return before + middle + after;
    };
    auto replaced = [](std::string text, char from, char to) {
        std::replace(text.begin(), text.end(), from, to);
        return text;
    };
    for (const auto& c : cases) {
        const bool sheetCarriesIt = c.hostile != "\"" && c.hostile != "\n";
        for (const bool image : {true, false}) {
            if (image && !sheetCarriesIt)
                continue;
            SCOPED_TRACE(std::string(c.name) + (image ? " on a cue image" : " on a drive"));
            const std::string album = with("mp3.", c.hostile, "exe");
            const std::string performer = with("Band", c.hostile, "Name");
            const std::string title = with("One", c.hostile, "Two");
            const std::string guest = with("Guest", c.hostile, "Star");
            BASS_Free();
            if (image) {
                const fs::path cue = tmp_ / (std::string("disc-") + c.name + ".cue");
                std::ofstream(tmp_ / "disc.bin", std::ios::binary) << std::string(2 * 176400, '\0');
                std::ofstream(cue, std::ios::binary)
                    << "PERFORMER \"" << performer << "\"\nTITLE \"" << album
                    << "\"\nFILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    TITLE \"" << title
                    << "\"\n    PERFORMER \"" << guest
                    << "\"\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 01 00:01:00\n";
                CdInstallTestDrives({});
                ::setenv("VOZODAZ_DISC_IMAGES", cue.c_str(), 1);
            } else {
                drive_->title = album;
                drive_->performer = performer;
                drive_->tracks[0].title = title;
                drive_->tracks[0].performer = guest;
                CdInstallTestDrives({drive_});
                ::unsetenv("VOZODAZ_DISC_IMAGES");
            }
            ASSERT_NE(BASS_Init(-1, 44100, 32, nullptr, nullptr), 0);
            const TIntroFiles files = RunIntroJobCore(request_, view_, lame_);

            // The name: cleaned, then made safe for a file name (a quote becomes '_').
            const std::string name = replaced(with("Band", c.clean, "Name - mp3."), '"', '_') +
                                     replaced(c.clean, '"', '_') + "exe (intro)";
            EXPECT_EQ(files.mp3Path, (tmp_ / (name + ".mp3")).string());
            EXPECT_FALSE(HoldsHiddenCharacters(files.mp3Path));

            // The sheet: cleaned, a quote inside a quoted field as a single quote.
            const std::vector<uint8_t> bytes = ReadAll(files.cuePath);
            const std::string sheet(bytes.begin(), bytes.end());
            const std::string q = replaced(c.clean, '"', '\'');
            EXPECT_EQ(sheet.substr(0, sheet.find("    INDEX")),
                      std::string(IntroCueSheetMark) + "\nPERFORMER \"Band" + q +
                          "Name\"\nTITLE \"mp3." + q + "exe (intro)\"\n" + "FILE \"" + name +
                          ".mp3\" MP3\n  TRACK 01 AUDIO\n    TITLE \"One" + q +
                          "Two\"\n    PERFORMER \"Guest" + q + "Star\"\n");
            EXPECT_FALSE(HoldsHiddenCharacters(sheet, true));

            // The tag, read back: cleaned, a quote kept as it is.
            EXPECT_EQ(AlbumTagOf(files.mp3Path),
                      (AlbumTag{with("mp3.", c.clean, "exe (intro)"), with("mp3.", c.clean, "exe"),
                                with("Band", c.clean, "Name")}));
            const std::vector<Chapter> chapters = Chapters(files.mp3Path);
            ASSERT_FALSE(chapters.empty());
            EXPECT_EQ(chapters[0].title, with("One", c.clean, "Two / Guest") + c.clean + "Star");
            fs::remove(files.mp3Path);
            fs::remove(files.cuePath);
        }
    }
    ::unsetenv("VOZODAZ_DISC_IMAGES");
}

// A view that keeps the job's warnings, and cancels once the job waits for the titles when told.
class TitlesView : public TQuietView {
  public:
    void SetGrabText(const std::string& text) override {
        if (cancelWhileWaiting && text == "Поиск названий") {
            cancel = true;
            cancelledAt = std::chrono::steady_clock::now();
        }
    }
    void Warning(const std::string& text) override { warnings.push_back(text); }

    bool cancelWhileWaiting = false;
    std::chrono::steady_clock::time_point cancelledAt;
    std::vector<std::string> warnings;
};

std::string Joined(const std::vector<std::string>& texts) {
    std::string all;
    for (const std::string& text : texts)
        all += text + "\n";
    return all;
}

// A disc of three short tracks and a data track after them, without CD-TEXT; the web service is
// a loopback server that serves the answer the test chooses, and the cache is the test's own.
class TitleLookupJobTest : public ::testing::Test {
  protected:
    void SetUp() override {
        drive_ = std::make_shared<CdTestDrive>();
        drive_->tracks = {SignalTrack(1, 2, "", ""), SignalTrack(2, 2, "", ""),
                          SignalTrack(3, 2, "", ""), SignalTrack(4, 1, "", "")};
        drive_->tracks[3].data = true;
        CdUseRealDrives(false);
        CdInstallTestDrives({drive_});
        ::unsetenv("VOZODAZ_DISC_IMAGES");
        ::setenv("XDG_CACHE_HOME", (tmp_ / "cache").c_str(), 1);
        ASSERT_NE(BASS_Init(-1, 44100, 32, nullptr, nullptr), 0);
        request_.drive = 0;
        fs::create_directory(tmp_ / "out");
        request_.workFolder = (tmp_ / "out").string();
        request_.lengthSeconds = 1;
        request_.lookUpTitles = true;
    }
    void TearDown() override {
        BASS_Free();
        CdInstallTestDrives({});
        ::unsetenv("XDG_CACHE_HOME");
        ::unsetenv("VOZODAZ_MUSICBRAINZ_URL");
        ::unsetenv("VOZODAZ_COVERART_URL");
    }
    // Serves the answers by request (the last repeats), each for the disc ID asked.
    std::unique_ptr<TLoopbackHttpServer> Serve(std::vector<TServedAnswer> answers) {
        auto server = std::make_unique<TLoopbackHttpServer>(
            [answers = std::move(answers)](const TServedRequest& request, int index) {
                TServedAnswer answer =
                    answers[std::min<size_t>(static_cast<size_t>(index), answers.size() - 1)];
                const std::string mark = "@DISCID@";
                for (size_t at = answer.body.find(mark); at != std::string::npos;
                     at = answer.body.find(mark, at))
                    answer.body.replace(at, mark.size(), AskedDiscId(request.target));
                return answer;
            });
        ::setenv("VOZODAZ_MUSICBRAINZ_URL", server->Url().c_str(), 1);
        return server;
    }
    static TServedAnswer Recorded(const std::string& name) {
        return {200, RecordedAnswer(name, "@DISCID@")};
    }

    TTempDir tmp_{"titlesjob"};
    std::shared_ptr<CdTestDrive> drive_;
    TIntroRequest request_;
    TitlesView view_;
    TLameCoder lame_;
};

TEST_F(TitleLookupJobTest, AReleaseNamesTheFileAndGivesTheTagChaptersAndCueSheetTheirTitles) {
    const auto server = Serve({Recorded("release.json")});
    request_.cueSheet = true;
    request_.nameFromDisc = true;
    const TIntroFiles files = RunIntroJobCore(request_, view_, lame_);
    EXPECT_EQ(view_.warnings, std::vector<std::string>{});
    const std::string name = "Ada Tone & The Sines - Songs of the Test Disc (intro)";
    EXPECT_EQ(files.mp3Path, (tmp_ / "out" / (name + ".mp3")).string());
    EXPECT_EQ(AlbumTagOf(files.mp3Path),
              (AlbumTag{"Songs of the Test Disc (intro)", "Songs of the Test Disc",
                        "Ada Tone & The Sines"}));
    EXPECT_EQ(Chapters(files.mp3Path),
              (std::vector<Chapter>{{0, 1000, "Three Hundred Hertz"},
                                    {1000, 2000, "Four Hundred Hertz / The Sines"},
                                    {2000, 3000, "Six Hundred Hertz / Guest Player"}}));
    const std::vector<uint8_t> sheet = ReadAll(files.cuePath);
    EXPECT_EQ(std::string(sheet.begin(), sheet.end()), "REM COMMENT \"vozodaz intro\"\n"
                                                       "PERFORMER \"Ada Tone & The Sines\"\n"
                                                       "TITLE \"Songs of the Test Disc (intro)\"\n"
                                                       "FILE \"" +
                                                           name +
                                                           ".mp3\" MP3\n"
                                                           "  TRACK 01 AUDIO\n"
                                                           "    TITLE \"Three Hundred Hertz\"\n"
                                                           "    INDEX 01 00:00:00\n"
                                                           "  TRACK 02 AUDIO\n"
                                                           "    TITLE \"Four Hundred Hertz\"\n"
                                                           "    PERFORMER \"The Sines\"\n"
                                                           "    INDEX 01 00:01:00\n"
                                                           "  TRACK 03 AUDIO\n"
                                                           "    TITLE \"Six Hundred Hertz\"\n"
                                                           "    PERFORMER \"Guest Player\"\n"
                                                           "    INDEX 01 00:02:00\n");
    ASSERT_EQ(server->Requests().size(), 1u);
    EXPECT_EQ(AskedDiscId(server->Requests()[0].target).size(), 28u);

    // The answer was kept: the next intro of the disc asks nothing and gets the same titles.
    const TIntroFiles again = RunIntroJobCore(request_, view_, lame_);
    EXPECT_EQ(again.mp3Path, files.mp3Path);
    EXPECT_EQ(AlbumTagOf(again.mp3Path).album, "Songs of the Test Disc");
    EXPECT_EQ(server->Requests().size(), 1u);
}

TEST_F(TitleLookupJobTest, TheDiscsOwnTextWinsWhereItHasAValue) {
    const auto server = Serve({Recorded("release.json")});
    // Part of the text: the album's title, the second track's title, the third's performer.
    drive_->title = "Альбом";
    drive_->tracks[1].title = "Вторая";
    drive_->tracks[2].performer = "Гость";
    TIntroFiles files = RunIntroJobCore(request_, view_, lame_);
    EXPECT_EQ(AlbumTagOf(files.mp3Path),
              (AlbumTag{"Альбом (intro)", "Альбом", "Ada Tone & The Sines"}));
    EXPECT_EQ(Chapters(files.mp3Path),
              (std::vector<Chapter>{{0, 1000, "Three Hundred Hertz"},
                                    {1000, 2000, "Вторая / The Sines"},
                                    {2000, 3000, "Six Hundred Hertz / Гость"}}));
    EXPECT_EQ(server->Requests().size(), 1u);

    // A text that lacks nothing: the service is not asked at all.
    drive_->performer = "Оркестр";
    drive_->tracks[0].title = "Первая";
    drive_->tracks[2].title = "Третья";
    files = RunIntroJobCore(request_, view_, lame_);
    EXPECT_EQ(AlbumTagOf(files.mp3Path), (AlbumTag{"Альбом (intro)", "Альбом", "Оркестр"}));
    EXPECT_EQ(server->Requests().size(), 1u);
    EXPECT_EQ(view_.warnings, std::vector<std::string>{});
}

// The release's cover comes with its titles, for a disc whose text lacks nothing too (its own
// titles stay); a release without a cover gives the intro without one and a warning.
TEST_F(TitleLookupJobTest, TheReleasesCoverComesWithItsTitles) {
    const std::string jpeg = TestJpeg(500, 500);
    std::atomic<bool> hasCover{true};
    // One server for both services: the titles for any disc, and the cover while it has one.
    TLoopbackHttpServer server([&](const TServedRequest& request, int) {
        if (request.target.rfind("/release/", 0) == 0)
            return hasCover ? TServedAnswer{200, jpeg} : TServedAnswer{404, "Not Found"};
        return TServedAnswer{200, RecordedAnswer("release.json", AskedDiscId(request.target))};
    });
    ::setenv("VOZODAZ_MUSICBRAINZ_URL", server.Url().c_str(), 1);
    ::setenv("VOZODAZ_COVERART_URL", server.Url().c_str(), 1);
    request_.cover = TCoverSource::Internet;
    TIntroFiles files = RunIntroJobCore(request_, view_, lame_);
    EXPECT_TRUE(view_.warnings.empty()) << Joined(view_.warnings);
    EXPECT_EQ(FrontCover(files.mp3Path), "image/jpeg:" + jpeg);
    EXPECT_EQ(AlbumTagOf(files.mp3Path).album, "Songs of the Test Disc");
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(server.Requests()[1].target,
              "/release/5b0ff2d8-0c2f-4c7a-9a54-1d1e1f0c0a01/front-500");

    drive_->title = "Альбом";
    drive_->performer = "Оркестр";
    for (size_t i = 0; i < 3; ++i)
        drive_->tracks[i].title = "Дорожка";
    fs::remove_all(tmp_ / "cache");
    files = RunIntroJobCore(request_, view_, lame_);
    EXPECT_TRUE(view_.warnings.empty()) << Joined(view_.warnings);
    EXPECT_EQ(FrontCover(files.mp3Path), "image/jpeg:" + jpeg);
    EXPECT_EQ(AlbumTagOf(files.mp3Path), (AlbumTag{"Альбом (intro)", "Альбом", "Оркестр"}));
    EXPECT_EQ(server.Requests().size(), 4u);

    fs::remove_all(tmp_ / "cache");
    hasCover = false;
    files = RunIntroJobCore(request_, view_, lame_);
    EXPECT_EQ(view_.warnings, std::vector<std::string>{"У релиза нет обложки в Cover Art Archive"});
    EXPECT_EQ(FrontCover(files.mp3Path), "");
    EXPECT_EQ(server.Requests().size(), 6u);
}

TEST_F(TitleLookupJobTest, WithoutTitlesTheIntroIsMadeAsWithoutTheLookupAndAWarningSaysWhy) {
    // The intro the job makes without the lookup, and its name.
    request_.lookUpTitles = false;
    const std::vector<uint8_t> plain = ReadAll(RunIntroJobCore(request_, view_, lame_).mp3Path);
    request_.lookUpTitles = true;
    request_.nameFromDisc = true;
    using namespace std::chrono_literals;
    const struct {
        const char* name;
        std::vector<TServedAnswer> answers; // none: no server listens
        bool layout;
        std::string warning; // the start of the one warning
        bool askedAgain;     // a later job asks again and gets the next answer's titles
    } cases[] = {
        {"unknown disc",
         {{404, "{\"error\":\"Not Found\"}"}},
         true,
         "Диска нет в MusicBrainz",
         false},
        {"malformed answer",
         {{200, "{\"releases\":[{\"media\":[{"}},
         true,
         "Ответ MusicBrainz не годится (ответ — не JSON",
         false},
        {"values of the wrong types",
         {{200, R"({"releases":[{"id":7,"title":["not","text"],"artist-credit":{"name":1},
              "media":[{"discs":[{"id":"@DISCID@"}],"tracks":[1,"two",{"title":3}]}]}]})"},
          Recorded("release.json")},
         true,
         "Ответ MusicBrainz не годится (в ответе нет ни названия, ни исполнителя)",
         true},
        {"busy service",
         {{503, "", "Retry-After: 1\r\n"}},
         true,
         "MusicBrainz ответил ошибкой HTTP 503",
         false},
        {"no answer in time",
         {{200, RecordedAnswer("release.json"), "", 8000ms}},
         true,
         "MusicBrainz не ответил за 5 с",
         false},
        {"no service", {}, true, "Нет ответа от MusicBrainz (", false},
        {"no layout",
         {Recorded("release.json")},
         false,
         "Названия не искались: привод не сообщает раскладку диска",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TLoopbackHttpServer> server;
        if (c.answers.empty()) {
            Serve({TServedAnswer{}}).reset(); // a port where nothing listens any more
        } else {
            server = Serve(c.answers);
        }
        drive_->layout = c.layout;
        view_.warnings.clear();
        const auto start = std::chrono::steady_clock::now();
        const TIntroFiles files = RunIntroJobCore(request_, view_, lame_);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 8s);
        EXPECT_EQ(files.mp3Path, (tmp_ / "out" / "cd-intro.mp3").string());
        EXPECT_TRUE(ReadAll(files.mp3Path) == plain);
        ASSERT_EQ(view_.warnings.size(), 1u) << Joined(view_.warnings);
        EXPECT_EQ(view_.warnings[0].rfind(c.warning, 0), 0u) << view_.warnings[0];
        EXPECT_TRUE(!fs::exists(tmp_ / "cache") || fs::is_empty(tmp_ / "cache"));
        if (c.askedAgain) {
            // Nothing kept stands in the way: the disc is asked again, and the titles come.
            view_.warnings.clear();
            const TIntroFiles again = RunIntroJobCore(request_, view_, lame_);
            EXPECT_EQ(server->Requests().size(), 2u);
            EXPECT_EQ(view_.warnings, std::vector<std::string>{});
            EXPECT_EQ(AlbumTagOf(again.mp3Path).album, "Songs of the Test Disc");
            fs::remove(again.mp3Path);
            fs::remove_all(tmp_ / "cache");
        }
    }
}

TEST_F(TitleLookupJobTest, SeveralReleasesGiveTheFirstsTitlesAndAWarningNamingIt) {
    const auto server = Serve({Recorded("several.json")});
    const TIntroFiles files = RunIntroJobCore(request_, view_, lame_);
    EXPECT_EQ(AlbumTagOf(files.mp3Path).album, "First Pressing");
    EXPECT_EQ(view_.warnings,
              std::vector<std::string>{"Диск есть в 2 релизах MusicBrainz; названия взяты из "
                                       "первого: «First Pressing» (Ada Tone, релиз "
                                       "11111111-1111-1111-1111-111111111111)"});
}

TEST_F(TitleLookupJobTest, AHostileTitleReachesTheFileNameOnlySanitised) {
    const auto server = Serve({{200, R"({"releases":[{"id":"r","title":"../../etc/passwd\u0007",
        "artist-credit":[{"name":"a/b"}],"media":[{"discs":[{"id":"@DISCID@"}],
        "tracks":[{"position":1,"title":"\u001b[2Jone"}]}]}]})"}});
    request_.nameFromDisc = true;
    const TIntroFiles files = RunIntroJobCore(request_, view_, lame_);
    EXPECT_EQ(files.mp3Path, (tmp_ / "out" / "a_b - .._.._etc_passwd (intro).mp3").string());
    EXPECT_EQ(Chapters(files.mp3Path).at(0).title, "[2Jone");
}

TEST_F(TitleLookupJobTest, ACancelWhileWaitingForTheTitlesEndsTheJobAtOnce) {
    using namespace std::chrono_literals;
    const auto server = Serve({{200, RecordedAnswer("release.json"), "", 10000ms}});
    view_.cancelWhileWaiting = true;
    const TIntroFiles files = RunIntroJobCore(request_, view_, lame_);
    const auto latency = std::chrono::steady_clock::now() - view_.cancelledAt;
    EXPECT_TRUE(files.cancelled);
    // At once: far inside the 5 s wait for the titles and the server's 10 s delay, with room for
    // a busy machine.
    EXPECT_LT(latency, 2000ms)
        << std::chrono::duration_cast<std::chrono::milliseconds>(latency).count() << " ms";
    EXPECT_TRUE(fs::is_empty(tmp_ / "out"));
    EXPECT_TRUE(view_.warnings.empty()) << Joined(view_.warnings);
}

} // namespace
