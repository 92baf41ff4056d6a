// The cover: the header reader on pictures, cut ones and others; a cover file refused with its
// name and the reason; the cover embedded in every kind of file the intro can be, read back with
// TagLib, made with the ffmpeg command line.

#include "tags/CheckedFile.h"
#include "tags/Cover.h"
#include "tags/FinishedFile.h"
#include "tags/IntroTag.h"
#include "platform/SysUtils.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/RunCommand.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestImages.h"

#include <gtest/gtest.h>

#include <taglib/attachedpictureframe.h>
#include <taglib/chapterframe.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/tfilestream.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteAll(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file the ffmpeg command line makes: one second of a tone, or a picture of a colour.
fs::path Made(const TTempDir& dir, const std::string& name, const std::vector<std::string>& args) {
    const fs::path path = dir / name;
    std::vector<std::string> all = {"-hide_banner", "-loglevel", "error", "-y"};
    all.insert(all.end(), args.begin(), args.end());
    all.push_back(path.string());
    const TCommandResult made = RunCommand(VOZODAZ_FFMPEG, all);
    EXPECT_EQ(made.status, 0) << made.err;
    return path;
}

TEST(CoverTest, TheHeaderGivesKindAndSizeOrNothing) {
    TTempDir dir("cover");
    const std::string jpeg = TestJpeg(500, 300);
    const std::string png = TestPng(640, 480);
    // Pictures as an encoder writes them, with the segments and chunks a real file has.
    const std::string realJpeg = ReadAll(
        Made(dir, "real.jpg", {"-f", "lavfi", "-i", "testsrc=size=64x48", "-frames:v", "1"}));
    const std::string realPng = ReadAll(
        Made(dir, "real.png", {"-f", "lavfi", "-i", "testsrc=size=33x17", "-frames:v", "1"}));
    std::string noHeight = jpeg;
    noHeight[25] = noHeight[26] = '\0';
    const struct {
        const char* name;
        std::string bytes;
        std::optional<TImageKind> kind;
        uint32_t width, height, depth;
    } cases[] = {
        {"jpeg", jpeg, TImageKind::Jpeg, 500, 300, 24},
        {"png", png, TImageKind::Png, 640, 480, 24},
        {"jpeg from ffmpeg", realJpeg, TImageKind::Jpeg, 64, 48, 24},
        {"png from ffmpeg", realPng, TImageKind::Png, 33, 17, 24},
        {"gif", "GIF89a\x01\x00\x01\x00\x00\x00\x00", std::nullopt, 0, 0, 0},
        {"empty", "", std::nullopt, 0, 0, 0},
        {"text", "<html>Not Found</html>", std::nullopt, 0, 0, 0},
        {"png cut in its IHDR", png.substr(0, 20), std::nullopt, 0, 0, 0},
        {"jpeg cut in its frame header", jpeg.substr(0, 26), std::nullopt, 0, 0, 0},
        {"jpeg cut before its frame", jpeg.substr(0, 15), std::nullopt, 0, 0, 0},
        {"jpeg of height 0", noHeight, std::nullopt, 0, 0, 0},
        {"jpeg with its scan before any frame", "\xFF\xD8\xFF\xDA\x00\x02", std::nullopt, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<TImageHeader> header = ReadImageHeader(c.bytes);
        ASSERT_EQ(header.has_value(), c.kind.has_value());
        if (!header)
            continue;
        EXPECT_EQ(header->kind, *c.kind);
        EXPECT_EQ(header->width, c.width);
        EXPECT_EQ(header->height, c.height);
        EXPECT_EQ(header->depth, c.depth);
    }
}

TEST(CoverTest, ACoverFileIsTakenOrRefusedWithItsNameAndWhy) {
    TTempDir dir("cover");
    WriteAll(dir / "cover.jpg", TestJpeg(500, 500));
    WriteAll(dir / "cover.png", TestPng(300, 300));
    WriteAll(dir / "cover.gif", "GIF89a\x01\x00\x01\x00");
    WriteAll(dir / "cut.png", TestPng(300, 300).substr(0, 20));
    // One byte past the limit, as a sparse file, with a picture's header.
    WriteAll(dir / "huge.png", TestPng(9000, 9000));
    fs::resize_file(dir / "huge.png", MaxCoverBytes + 1);
    WriteAll(dir / "limit.png", TestPng(9000, 9000));
    fs::resize_file(dir / "limit.png", MaxCoverBytes);

    const TCoverImage jpeg = LoadCoverFile((dir / "cover.jpg").string());
    EXPECT_EQ(jpeg.bytes, TestJpeg(500, 500));
    EXPECT_EQ(jpeg.header.kind, TImageKind::Jpeg);
    EXPECT_EQ(LoadCoverFile((dir / "cover.png").string()).header.kind, TImageKind::Png);
    EXPECT_EQ(LoadCoverFile((dir / "limit.png").string()).bytes.size(), MaxCoverBytes);

    const struct {
        std::string file;
        std::string why;
    } refused[] = {
        {"cover.gif", "это не JPEG и не PNG"},
        {"cut.png", "это не JPEG и не PNG"},
        {"huge.png", "файл больше 16777173 байт"},
        {"missing.jpg", "Нет такого файла или каталога"},
        {"", "это не файл"}, // the folder itself
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.file);
        const std::string path = (dir / c.file).string();
        try {
            LoadCoverFile(path);
            ADD_FAILURE() << "taken";
        } catch (const Exception& e) {
            EXPECT_NE(e.Message().find(path), std::string::npos) << e.Message();
            EXPECT_NE(e.Message().find(c.why), std::string::npos) << e.Message();
        }
    }
}

// The front cover each kind of file carries, read back with TagLib: its type, bytes and MIME type.
struct TReadCover {
    std::string bytes;
    std::string mimeType;
    int pictures = 0;
};

TReadCover FromXiph(TagLib::Ogg::XiphComment* comment) {
    TReadCover read;
    if (comment == nullptr)
        return read;
    for (TagLib::FLAC::Picture* picture : comment->pictureList()) {
        ++read.pictures;
        if (picture->type() == TagLib::FLAC::Picture::FrontCover) {
            read.bytes = std::string(picture->data().data(), picture->data().size());
            read.mimeType = picture->mimeType().to8Bit();
        }
    }
    return read;
}

const struct TKind {
    const char* name;
    const char* extension;
    std::vector<std::string> codec;
    std::function<TReadCover(const std::string&)> read;
} Kinds[] = {
    {"mp3",
     "mp3",
     {"-c:a", "libmp3lame", "-write_xing", "0", "-id3v2_version", "0"},
     [](const std::string& path) {
         TagLib::MPEG::File file(path.c_str(), false);
         TReadCover read;
         if (!file.hasID3v2Tag())
             return read;
         EXPECT_EQ(file.ID3v2Tag()->header()->majorVersion(), 4u);
         for (TagLib::ID3v2::Frame* frame : file.ID3v2Tag()->frameListMap()["APIC"]) {
             ++read.pictures;
             auto* picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame);
             if (picture && picture->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover) {
                 read.bytes = std::string(picture->picture().data(), picture->picture().size());
                 read.mimeType = picture->mimeType().to8Bit();
             }
         }
         return read;
     }},
    {"opus",
     "opus",
     {"-c:a", "libopus"},
     [](const std::string& path) {
         TagLib::Ogg::Opus::File file(path.c_str(), false);
         return FromXiph(file.tag());
     }},
    {"vorbis",
     "ogg",
     {"-c:a", "libvorbis"},
     [](const std::string& path) {
         TagLib::Ogg::Vorbis::File file(path.c_str(), false);
         return FromXiph(file.tag());
     }},
    {"flac",
     "flac",
     {"-c:a", "flac"},
     [](const std::string& path) {
         TagLib::FLAC::File file(path.c_str(), false);
         TReadCover read;
         for (TagLib::FLAC::Picture* picture : file.pictureList()) {
             ++read.pictures;
             if (picture->type() == TagLib::FLAC::Picture::FrontCover) {
                 read.bytes = std::string(picture->data().data(), picture->data().size());
                 read.mimeType = picture->mimeType().to8Bit();
             }
         }
         return read;
     }},
    {"aac",
     "m4a",
     {"-c:a", "aac"},
     [](const std::string& path) {
         TagLib::MP4::File file(path.c_str(), false);
         TReadCover read;
         if (!file.isValid() || !file.tag()->contains("covr"))
             return read;
         for (const TagLib::MP4::CoverArt& art : file.tag()->item("covr").toCoverArtList()) {
             ++read.pictures;
             read.bytes = std::string(art.data().data(), art.data().size());
             read.mimeType =
                 art.format() == TagLib::MP4::CoverArt::PNG ? "image/png" : "image/jpeg";
         }
         return read;
     }},
};

TEST(CoverTest, EveryKindOfFileCarriesTheCoverAsItsFrontCover) {
    TTempDir dir("cover");
    const TCoverImage jpeg{TestJpeg(500, 500), *ReadImageHeader(TestJpeg(500, 500))};
    const TCoverImage png{TestPng(300, 200), *ReadImageHeader(TestPng(300, 200))};
    for (const TKind& kind : Kinds) {
        SCOPED_TRACE(kind.name);
        std::vector<std::string> args = {"-f", "lavfi", "-i", "sine=frequency=440:duration=1"};
        args.insert(args.end(), kind.codec.begin(), kind.codec.end());
        const fs::path made = Made(dir, std::string("tone.") + kind.extension, args);
        // A name without an extension, as the job's temporary files have: the kind is told by
        // the bytes.
        const fs::path path = dir / (std::string("intro-") + kind.name);
        fs::copy_file(made, path);
        EXPECT_EQ(kind.read(path.string()).pictures, 0);

        EmbedCover(path.string(), jpeg);
        TReadCover read = kind.read(path.string());
        EXPECT_EQ(read.pictures, 1);
        EXPECT_EQ(read.bytes, jpeg.bytes);
        EXPECT_EQ(read.mimeType, "image/jpeg");

        // A second cover replaces the first.
        EmbedCover(path.string(), png);
        read = kind.read(path.string());
        EXPECT_EQ(read.pictures, 1);
        EXPECT_EQ(read.bytes, png.bytes);
        EXPECT_EQ(read.mimeType, "image/png");

        // The audio still plays to its end: ffmpeg decodes it whole without an error (the
        // token picture is no image to decode).
        const TCommandResult decoded =
            RunCommand(VOZODAZ_FFMPEG, {"-hide_banner", "-v", "error", "-i", path.string(), "-map",
                                        "0:a", "-f", "null", "-"});
        EXPECT_EQ(decoded.status, 0) << decoded.err;
        EXPECT_EQ(decoded.err, "");
    }
}

TEST(CoverTest, TheCoverJoinsTheIntrosTagAndChapters) {
    TTempDir dir("cover");
    const fs::path path =
        Made(dir, "intro.mp3",
             {"-f", "lavfi", "-i", "sine=duration=2", "-c:a", "libmp3lame", "-id3v2_version", "0"});
    TIntroInfo info;
    info.album = "Album";
    info.AddSegment(1, 44100, "One", "");
    info.AddSegment(2, 44100, "Two", "");
    WriteIntroTag(path.string(), info);
    EmbedCover(path.string(), TCoverImage{TestPng(1, 1), *ReadImageHeader(TestPng(1, 1))});

    TagLib::MPEG::File file(path.c_str(), false);
    ASSERT_TRUE(file.hasID3v2Tag());
    const auto& frames = file.ID3v2Tag()->frameListMap();
    EXPECT_EQ(frames["APIC"].size(), 1u);
    EXPECT_EQ(frames["CHAP"].size(), 2u);
    EXPECT_EQ(frames["CTOC"].size(), 1u);
    EXPECT_EQ(frames["TALB"].front()->toString().to8Bit(true), "Album");
}

TEST(CoverTest, AFileOfAnotherKindIsRefused) {
    TTempDir dir("cover");
    const std::string wav("RIFF\x24\x00\x00\x00WAVEfmt ", 16);
    WriteAll(dir / "intro.wav", wav);
    const TCoverImage cover{TestPng(1, 1), *ReadImageHeader(TestPng(1, 1))};
    for (const std::string name : {"intro.wav", "missing.mp3"}) {
        SCOPED_TRACE(name);
        const std::string path = (dir / name).string();
        try {
            EmbedCover(path, cover);
            ADD_FAILURE() << "embedded";
        } catch (const Exception& e) {
            EXPECT_NE(e.Message().find(path), std::string::npos) << e.Message();
        }
    }
    EXPECT_EQ(ReadAll(dir / "intro.wav"), wav);
}

// A file of the kind with one second of a tone, as the ffmpeg command line makes it, named without
// an extension as the job's temporary files are.
fs::path ToneFile(const TTempDir& dir, const TKind& kind) {
    std::vector<std::string> args = {"-f", "lavfi", "-i", "sine=frequency=440:duration=1"};
    args.insert(args.end(), kind.codec.begin(), kind.codec.end());
    const fs::path made = Made(dir, std::string("tone.") + kind.extension, args);
    const fs::path path = dir / (std::string("intro-") + kind.name);
    fs::copy_file(made, path, fs::copy_options::overwrite_existing);
    fs::remove(made);
    return path;
}

// TagLib's own file stream and the checked one, given the same edits, leave the same bytes: the
// checked stream's moves, inserts and cuts are exactly TagLib's.
TEST(CheckedFileTest, EditsAsTagLibsOwnStreamDoes) {
    TTempDir dir("cover");
    std::mt19937 random(28);
    auto bytes = [&](size_t count) {
        TagLib::ByteVector data(static_cast<unsigned int>(count), '\0');
        for (char& c : data)
            c = static_cast<char>(random());
        return data;
    };
    std::string start(3 << 20, '\0');
    for (char& c : start)
        c = static_cast<char>(random());
    WriteAll(dir / "own", start);
    WriteAll(dir / "checked", start);
    {
        TagLib::FileStream own((dir / "own").c_str());
        TCheckedFile checked((dir / "checked").string());
        for (int step = 0; step < 60; ++step) {
            SCOPED_TRACE(step);
            const auto length = static_cast<unsigned long>(own.length());
            ASSERT_EQ(checked.length(), own.length());
            std::uniform_int_distribution<unsigned long> place(0, length);
            // Pieces up to 3 MiB: larger than the chunks either stream moves at a time.
            std::uniform_int_distribution<size_t> size(0, random() % 4 == 0 ? 3u << 20 : 300);
            const unsigned long at = place(random);
            switch (random() % 5) {
            case 0: {
                const TagLib::ByteVector data = bytes(size(random));
                const unsigned long replace = std::min<unsigned long>(size(random), length - at);
                own.insert(data, at, replace);
                checked.insert(data, at, replace);
                break;
            }
            case 1: {
                const unsigned long count = std::min<unsigned long>(size(random), length - at);
                own.removeBlock(at, count);
                checked.removeBlock(at, count);
                break;
            }
            case 2: {
                const TagLib::ByteVector data = bytes(size(random));
                own.seek(static_cast<long>(at));
                checked.seek(static_cast<long>(at));
                own.writeBlock(data);
                checked.writeBlock(data);
                EXPECT_EQ(checked.tell(), own.tell());
                break;
            }
            case 3: {
                const unsigned long count = size(random);
                own.seek(static_cast<long>(at));
                checked.seek(static_cast<long>(at));
                EXPECT_EQ(checked.readBlock(count), own.readBlock(count));
                break;
            }
            default:
                own.truncate(static_cast<long>(at));
                checked.truncate(static_cast<long>(at));
                break;
            }
        }
        EXPECT_EQ(checked.Finish(), static_cast<uint64_t>(own.length()));
    }
    EXPECT_TRUE(ReadAll(dir / "own") == ReadAll(dir / "checked"));
}

// A write that does not reach the disk (here a file size limit, as a full disk does) is an error
// naming the file and the system's reason, for the cover in every kind of file and for the MP3's
// tag; TagLib alone reports such a file saved.
TEST(CheckedFileTest, AWriteThatFailsIsAnErrorNamingTheFileAndWhy) {
    TTempDir dir("cover");
    // A picture's header, then enough bytes to go past the limit in every kind of file.
    const std::string picture = TestPng(64, 64) + std::string(1 << 20, 'p');
    const TCoverImage cover{picture, *ReadImageHeader(picture)};
    TIntroInfo info;
    info.album = std::string(4000, 'a');
    info.AddSegment(1, 44100, std::string(4000, 't'), "");
    struct Row {
        const TKind* kind;
        const char* what;
        std::function<void(const std::string&)> write;
        uint64_t room; // bytes the file may grow by
    };
    std::vector<Row> rows;
    for (const TKind& kind : Kinds)
        rows.push_back(
            {&kind, "cover", [&](const std::string& path) { EmbedCover(path, cover); }, 64 << 10});
    rows.push_back(
        {&Kinds[0], "tag", [&](const std::string& path) { WriteIntroTag(path, info); }, 1000});
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.kind->name) + " " + row.what);
        const fs::path path = ToneFile(dir, *row.kind);
        const std::string before = ReadAll(path);
        const int code = RunWithFileSizeLimit(before.size() + row.room, [&] {
            try {
                row.write(path.string());
                return 1;
            } catch (const EInOutError& e) {
                const bool named = e.Message().find(path.string()) != std::string::npos &&
                                   e.Message().find(SysErrorMessage(EFBIG)) != std::string::npos;
                return named ? 0 : 2;
            } catch (const Exception&) {
                return 3;
            }
        });
        EXPECT_EQ(code, 0)
            << "1: taken for written, 2: not named with the reason, 3: another error";
    }
}

// Every kind of file the intro can be passes the check when whole, with a cover, and fails it,
// named, when cut short or damaged: in its tag, in its audio, by its last byte.
TEST(FinishedFileTest, WholeFilesPassCutOrDamagedOnesAreNamed) {
    TTempDir dir("cover");
    const TCoverImage cover{TestPng(8, 8), *ReadImageHeader(TestPng(8, 8))};
    for (const TKind& kind : Kinds) {
        SCOPED_TRACE(kind.name);
        const fs::path path = ToneFile(dir, kind);
        EmbedCover(path.string(), cover);
        EXPECT_NO_THROW(CheckFinishedFile(path.string()));
        const std::string whole = ReadAll(path);
        const size_t size = whole.size();
        const struct {
            const char* name;
            std::string bytes;
        } damaged[] = {
            {"cut by its last byte", whole.substr(0, size - 1)},
            {"cut in the middle", whole.substr(0, size / 2)},
            {"cut in its tag", whole.substr(0, 60)},
            {"a byte more", whole + "x"},
            {"a byte of its end changed",
             whole.substr(0, size - 3) + "\x55" + whole.substr(size - 2)},
        };
        for (const auto& d : damaged) {
            SCOPED_TRACE(d.name);
            // Only Ogg pages and FLAC frames carry checksums: a changed byte of an MP3 or MP4's
            // audio is no fault of form.
            const std::string name = kind.name;
            if (std::string(d.name).find("changed") != std::string::npos && name != "opus" &&
                name != "vorbis" && name != "flac")
                continue;
            const fs::path copy = dir / "damaged";
            WriteAll(copy, d.bytes);
            try {
                CheckFinishedFile(copy.string());
                ADD_FAILURE() << "taken for whole";
            } catch (const EInOutError& e) {
                EXPECT_NE(e.Message().find(copy.string()), std::string::npos) << e.Message();
            }
        }
    }
}

// The largest cover taken fits a FLAC file's picture block, which the flac tool's own test reads
// as whole; a cover of 16 MiB would overflow the block's length and is refused as a file, naming
// it, before any intro is made; a FLAC file takes no picture larger than its block holds.
TEST(CoverTest, TheLargestCoverFitsAFlacFile) {
    TTempDir dir("cover");
    std::string picture = TestJpeg(500, 500);
    picture.resize(MaxCoverBytes, 'p');
    WriteAll(dir / "largest.jpg", picture);
    WriteAll(dir / "16mib.jpg", picture + std::string((16 << 20) - picture.size(), 'p'));
    const TCoverImage largest = LoadCoverFile((dir / "largest.jpg").string());
    try {
        LoadCoverFile((dir / "16mib.jpg").string());
        ADD_FAILURE() << "taken";
    } catch (const Exception& e) {
        EXPECT_NE(e.Message().find((dir / "16mib.jpg").string()), std::string::npos) << e.Message();
    }

    const fs::path flac = ToneFile(dir, Kinds[3]);
    ASSERT_EQ(std::string(Kinds[3].name), "flac");
    EmbedCover(flac.string(), largest);
    const TCommandResult test = RunCommand(VOZODAZ_FLAC, {"-t", "-s", flac.string()});
    EXPECT_EQ(test.status, 0) << test.err;
    EXPECT_EQ(Kinds[3].read(flac.string()).bytes.size(), MaxCoverBytes);
    EXPECT_NO_THROW(CheckFinishedFile(flac.string()));

    const std::string before = ReadAll(flac);
    TCoverImage larger = largest;
    larger.bytes += "p";
    EXPECT_THROW(EmbedCover(flac.string(), larger), Exception);
    EXPECT_TRUE(ReadAll(flac) == before);
}

} // namespace
