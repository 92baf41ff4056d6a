// The intro as a file: its ID3v2 tag and chapters read back with TagLib, the MP3 frames after the
// tag left as they were, the cue sheet, and the name from the disc.

#include "encoder/LameCoder.h"
#include "tags/IntroCueSheet.h"
#include "tags/IntroName.h"
#include "tags/IntroTag.h"
#include "tests/support/Mp3Decode.h"
#include "tests/support/TempDir.h"
#include "wave/WaveFormat.h"

#include <gtest/gtest.h>

#include <taglib/chapterframe.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tableofcontentsframe.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

// Seconds of audio in the test MP3: two full segments, a short one and a one-second one.
constexpr uint64_t Frames = 44100 * 6 + 588 * 10;

std::vector<uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class IntroTagTest : public ::testing::Test {
  protected:
    // One CBR MP3 with its Info frame, made once and copied for every test.
    static void SetUpTestSuite() {
        static TTempDir source("tags-source");
        mp3_ = (source / "intro.mp3").string();
        const std::string wav = (source / "intro.wav").string();
        {
            TWaveFileWriter writer(wav, true, 44100, 16);
            std::vector<int16_t> pcm(Frames * 2);
            for (uint64_t i = 0; i < Frames; ++i)
                pcm[2 * i] = pcm[2 * i + 1] =
                    static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440.0 * i / 44100));
            writer.WriteData(pcm.data(), static_cast<int32_t>(pcm.size() * 2));
        }
        TLameCoder lame;
        lame.SetBitrate(128);
        lame.SetWriteVBRHeader(true);
        lame.InputFiles().Add(wav);
        lame.OutputFiles().Add(mp3_);
        lame.EncodeFiles();
    }

    std::string Copy(const std::string& name) {
        const fs::path path = dir_ / name;
        fs::copy_file(mp3_, path);
        return path.string();
    }

    static TIntroInfo DiscInfo() {
        TIntroInfo info;
        info.album = "Лучшее";
        info.performer = "Оркестр";
        info.AddSegment(1, 44100 * 2, "Первая", "Оркестр");
        info.AddSegment(2, 0, "Data", "");          // gave nothing: no chapter
        info.AddSegment(3, 588 * 10, "", "Солист"); // short track, no title
        info.AddSegment(4, 44100 * 2, "Four \"4\"", "");
        info.AddSegment(5, 44100 * 2, "Five", "Guest");
        return info;
    }

    static std::string mp3_;
    TTempDir dir_{"tags"};
};

std::string IntroTagTest::mp3_;

std::string Text(const TagLib::ID3v2::FrameList& frames) {
    return frames.isEmpty() ? std::string("<none>") : frames.front()->toString().to8Bit(true);
}

TEST_F(IntroTagTest, TagAndChaptersReadBackAndTheAudioIsUntouched) {
    const std::string path = Copy("tagged.mp3");
    const TIntroInfo info = DiscInfo();
    ASSERT_EQ(info.Segments().size(), 4u);
    WriteIntroTag(path, info);
    WriteIntroTag(path, info); // tagging again replaces the tag, it does not add to it

    {
        TagLib::MPEG::File file(path.c_str(), false);
        ASSERT_TRUE(file.hasID3v2Tag());
        EXPECT_FALSE(file.hasID3v1Tag());
        TagLib::ID3v2::Tag* tag = file.ID3v2Tag();
        EXPECT_EQ(tag->header()->majorVersion(), 4u);
        const auto& frames = tag->frameListMap();
        EXPECT_EQ(Text(frames["TALB"]), "Лучшее");
        EXPECT_EQ(Text(frames["TPE1"]), "Оркестр");
        EXPECT_EQ(Text(frames["TIT2"]), "Лучшее (intro)");
        ASSERT_EQ(frames["COMM"].size(), 1u);
        EXPECT_EQ(Text(frames["COMM"]), "01. Первая (0:00.000-0:02.000)\n"
                                        "03. Track 3 / Солист (0:02.000-0:02.133)\n"
                                        "04. Four \"4\" (0:02.133-0:04.133)\n"
                                        "05. Five / Guest (0:04.133-0:06.133)");

        ASSERT_EQ(frames["CTOC"].size(), 1u);
        const auto* toc = dynamic_cast<TagLib::ID3v2::TableOfContentsFrame*>(frames["CTOC"][0]);
        ASSERT_NE(toc, nullptr);
        EXPECT_TRUE(toc->isTopLevel());
        EXPECT_TRUE(toc->isOrdered());
        ASSERT_EQ(toc->entryCount(), 4u);

        // Each chapter starts where the one before ended; times follow the sample counts.
        struct Expected {
            unsigned start, end;
            const char* title;
            const char* performer;
        };
        const Expected expected[] = {{0, 2000, "Первая", nullptr},
                                     {2000, 2133, "Track 3 / Солист", "Солист"},
                                     {2133, 4133, "Four \"4\"", nullptr},
                                     {4133, 6133, "Five / Guest", "Guest"}};
        const auto& chapters = frames["CHAP"];
        ASSERT_EQ(chapters.size(), 4u);
        for (unsigned i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            const auto* chapter =
                dynamic_cast<TagLib::ID3v2::ChapterFrame*>(chapters[static_cast<int>(i)]);
            ASSERT_NE(chapter, nullptr);
            EXPECT_EQ(chapter->elementID(), toc->childElements()[i]);
            EXPECT_EQ(chapter->startTime(), expected[i].start);
            EXPECT_EQ(chapter->endTime(), expected[i].end);
            EXPECT_EQ(Text(chapter->embeddedFrameListMap()["TIT2"]), expected[i].title);
            EXPECT_EQ(Text(chapter->embeddedFrameListMap()["TPE1"]),
                      expected[i].performer ? expected[i].performer : "<none>");
        }
    }

    // The MP3 frames follow the tag byte for byte, so the gapless length is kept.
    const std::vector<uint8_t> before = ReadAll(mp3_);
    const std::vector<uint8_t> after = ReadAll(path);
    ASSERT_GT(after.size(), before.size());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.end() - before.size()));
    const TDecodedMp3 decoded = DecodeMp3(path);
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.Frames(), Frames);
}

TEST_F(IntroTagTest, DiscWithoutTextGivesIntroAndTrackNumbers) {
    const std::string path = Copy("plain.mp3");
    TIntroInfo info;
    info.AddSegment(2, 44100, "", "");
    info.AddSegment(7, 44100, "", "");
    WriteIntroTag(path, info);
    TagLib::MPEG::File file(path.c_str(), false);
    const auto& frames = file.ID3v2Tag()->frameListMap();
    EXPECT_EQ(Text(frames["TIT2"]), "Intro");
    EXPECT_FALSE(frames.contains("TALB"));
    EXPECT_FALSE(frames.contains("TPE1"));
    ASSERT_EQ(frames["CHAP"].size(), 2u);
    const auto* second = dynamic_cast<TagLib::ID3v2::ChapterFrame*>(frames["CHAP"][1]);
    EXPECT_EQ(Text(second->embeddedFrameListMap()["TIT2"]), "Track 7");
    EXPECT_EQ(second->startTime(), 1000u);
}

TEST_F(IntroTagTest, FilesThatCannotBeTaggedAreErrors) {
    EXPECT_THROW(WriteIntroTag((dir_ / "missing.mp3").string(), DiscInfo()), Exception);
    EXPECT_THROW(WriteIntroTag(dir_.String(), DiscInfo()), Exception); // a folder
}

TEST(IntroCueSheet, OneTrackPerSegmentAtItsStart) {
    TIntroInfo info;
    info.album = "Say \"Hi\"";
    info.performer = "Band";
    info.AddSegment(1, 44100 * 20, "One", "Band");
    info.AddSegment(3, 588 * 37, "Two\nlines", "Guest");
    info.AddSegment(4, 44100 * 20, "", "");
    EXPECT_EQ(IntroCueSheet("Band - Say 'Hi' (intro).mp3", info),
              "REM COMMENT \"vozodaz intro\"\n"
              "PERFORMER \"Band\"\n"
              "TITLE \"Say 'Hi' (intro)\"\n"
              "FILE \"Band - Say 'Hi' (intro).mp3\" MP3\n"
              "  TRACK 01 AUDIO\n"
              "    TITLE \"One\"\n"
              "    INDEX 01 00:00:00\n"
              "  TRACK 02 AUDIO\n"
              "    TITLE \"Two lines\"\n"
              "    PERFORMER \"Guest\"\n"
              "    INDEX 01 00:20:00\n"
              "  TRACK 03 AUDIO\n"
              "    TITLE \"Track 4\"\n"
              "    INDEX 01 00:20:37\n");

    // Past 60 minutes the minutes keep counting.
    TIntroInfo longIntro;
    for (int track = 1; track <= 40; ++track)
        longIntro.AddSegment(track, 44100 * 100, "", "");
    const std::string sheet = IntroCueSheet("x.mp3", longIntro);
    EXPECT_EQ(sheet.substr(0, 59),
              "REM COMMENT \"vozodaz intro\"\nTITLE \"Intro\"\nFILE \"x.mp3\" MP3\n");
    EXPECT_NE(sheet.find("  TRACK 40 AUDIO\n    TITLE \"Track 40\"\n    INDEX 01 65:00:00\n"),
              std::string::npos);
}

// Only a sheet that carries the program's own mark line is the program's to replace.
TEST(IntroCueSheet, RecognisesOnlyItsOwnSheets) {
    TIntroInfo info;
    info.AddSegment(1, 44100, "", "");
    const std::string own = IntroCueSheet("x.mp3", info);
    EXPECT_TRUE(IsIntroCueSheet(own));
    std::string crlf;
    for (char c : own)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_TRUE(IsIntroCueSheet(crlf));
    for (const char* other :
         {"", "FILE \"album.bin\" BINARY\n  TRACK 01 AUDIO\n",
          "REM COMMENT \"vozodaz intro\" and more\n", "TITLE \"REM COMMENT \"vozodaz intro\"\"\n"})
        EXPECT_FALSE(IsIntroCueSheet(other)) << other;
}

TEST(IntroName, FromTheDiscsText) {
    std::string cyrillic;
    for (int i = 0; i < 150; ++i)
        cyrillic += "Я";
    const struct {
        std::string performer;
        std::string album;
        std::string name;
    } cases[] = {
        {"Band", "Album", "Band - Album (intro)"},
        {"", "Album", "Album (intro)"},
        {"Band", "", ""},
        {"", "", ""},
        {"", " . ", ""},
        {"AC/DC", "Who: \"Live\"? <1|2> *\\", "AC_DC - Who_ _Live__ _1_2_ __ (intro)"},
        {"Tab\there", "Line\nbreak", "Tab_here - Line_break (intro)"},
        {"", " .Дом. ", "Дом.  (intro)"},
        {"", std::string(250, 'a'), std::string(200, 'a') + " (intro)"},
        // A cut that would fall inside a two-byte character falls before it.
        {"", "a" + cyrillic, "a" + cyrillic.substr(0, 198) + " (intro)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IntroNameFromDisc(c.performer, c.album), c.name) << c.album;
}

} // namespace
