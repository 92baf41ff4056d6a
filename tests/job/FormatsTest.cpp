// The intro in every format, read back by FFmpeg's own decoder (the ffmpeg and ffprobe command
// lines) and by TagLib: exact length, FLAC bit for bit, the MP3's tag fields, chapters and
// ReplayGain; and what a cancel, a failure of the encoder, or a disk that fills while the cover
// goes in leaves (nothing but the earlier intro).
#include "cdaudio/BASSCD.h"
#include "cdaudio/CdCalls.h"
#include "cdaudio/CdTestSetup.h"
#include "encoder/LameCoder.h"
#include "formats/AvCoder.h"
#include "job/IntroJob.h"
#include "platform/SysUtils.h"
#include "tags/IntroInfo.h"
#include "tools/TestDiscSignal.h"

#include "tests/support/FileSizeLimit.h"
#include "tests/support/FullDisk.h"
#include "tests/support/QuietView.h"
#include "tests/support/ReferenceLoudness.h"
#include "tests/support/RunCommand.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestImages.h"

#include <gtest/gtest.h>
#include <taglib/fileref.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/tag.h>
#include <taglib/tpropertymap.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <functional>
#include <iostream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>

namespace fs = std::filesystem;

namespace {

// Cancels once the encoder's progress reaches cancelAt percent; otherwise quiet.
class TView : public TQuietView {
  public:
    void SetLameText(const std::string& t) override {
        if (cancelAt > 0 && t.ends_with('%') && std::stoi(t) >= cancelAt)
            cancel = true;
        if (onLameText)
            onLameText(t);
    }
    int cancelAt = 0; // 0: never
    std::function<void(const std::string&)> onLameText;
};

CdTestTrack SignalTrack(int k, double seconds, const std::string& title) {
    CdTestTrack t;
    t.pcm.resize(static_cast<size_t>(seconds * 44100) * 4);
    TestDiscSignal::Fill(k, 0, t.pcm.data(), t.pcm.size());
    t.title = title;
    return t;
}

// What FFmpeg's decoder gives of a file, as 16-bit stereo at the file's own rate.
std::string Decoded(const fs::path& file) {
    const TCommandResult r =
        RunCommand("/usr/bin/ffmpeg", {"-v", "error", "-i", file.string(), "-f", "s16le", "-"});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

// ffprobe's view of the file: its tags (keys in lower case, from the file and its stream) and its
// chapters as "start_ms title" lines.
struct TProbe {
    std::map<std::string, std::string> tags;
    std::vector<std::string> chapters;
    int64_t durationTs = -1; // the stream's duration in its time base
};

TProbe Probe(const fs::path& file) {
    const TCommandResult r =
        RunCommand("/usr/bin/ffprobe",
                   {"-v", "error", "-show_chapters", "-show_entries",
                    "format_tags:stream_tags:stream=duration_ts", "-of", "flat", file.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    TProbe probe;
    std::map<std::string, std::pair<std::string, std::string>> chapters;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = line.substr(0, eq);
        std::string value = line.substr(eq + 1);
        if (value.size() >= 2 && value.front() == '"')
            value = value.substr(1, value.size() - 2);
        for (size_t at = value.find('\\'); at != std::string::npos; at = value.find('\\', at + 1))
            value.erase(at, 1);
        std::transform(key.begin(), key.end(), key.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (const size_t at = key.find(".tags.");
            at != std::string::npos && key.rfind("chapters.", 0) != 0)
            probe.tags[key.substr(at + 6)] = value;
        else if (key.rfind("chapters.chapter.", 0) == 0) {
            const std::string id = key.substr(17, key.find('.', 17) - 17);
            if (key.ends_with(".start_time"))
                chapters[id].first = std::to_string(std::lround(std::stod(value) * 1000));
            else if (key.ends_with(".tags.title"))
                chapters[id].second = value;
        } else if (key.ends_with(".duration_ts"))
            probe.durationTs = std::stoll(value);
    }
    for (const auto& [id, chapter] : chapters)
        probe.chapters.push_back(chapter.first + " " + chapter.second);
    std::sort(probe.chapters.begin(), probe.chapters.end(),
              [](const auto& a, const auto& b) { return std::stoll(a) < std::stoll(b); });
    return probe;
}

class FormatsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        drive_ = std::make_shared<CdTestDrive>();
        drive_->title = "Album";
        drive_->performer = "Artist";
        // Lengths of no whole codec frame, and a segment cut short by its track.
        drive_->tracks = {SignalTrack(1, 2.31, "One"), SignalTrack(2, 1.7, "Two \"2\"")};
        CdUseRealDrives(false);
        CdInstallTestDrives({drive_});
        ::unsetenv("VOZODAZ_DISC_IMAGES");
        ASSERT_NE(BASS_Init(-1, 44100, 32, nullptr, nullptr), 0);
        request_.drive = 0;
        request_.workFolder = dir_.string();
        request_.lengthSeconds = 3;
        lame_.SetOnProgress([this](TLameCoder* sender, uint16_t percent) {
            IntroLameProgress(*sender, view_, percent);
        });
    }
    void TearDown() override {
        BASS_Free();
        CdInstallTestDrives({});
    }
    // The intro's PCM: both tracks whole.
    std::vector<uint8_t> Pcm() const {
        std::vector<uint8_t> pcm = drive_->tracks[0].pcm;
        pcm.insert(pcm.end(), drive_->tracks[1].pcm.begin(), drive_->tracks[1].pcm.end());
        return pcm;
    }
    fs::path Make(TIntroFormat format, bool tags) {
        request_.format = format;
        request_.tags = tags;
        const TIntroFiles files = RunIntroJobCore(request_, view_, lame_);
        EXPECT_FALSE(files.cancelled);
        return files.mp3Path;
    }

    TTempDir tmp_{"formats"};
    const fs::path dir_ = tmp_.Path();
    std::shared_ptr<CdTestDrive> drive_;
    TIntroRequest request_;
    TView view_;
    TLameCoder lame_;
};

// Removes the file when the row is done with it.
struct TRemoved {
    fs::path file;
    ~TRemoved() { fs::remove(file); }
};

std::map<std::string, std::string> TagLibFields(const fs::path& file) {
    TagLib::FileRef ref(file.c_str());
    EXPECT_FALSE(ref.isNull()) << file;
    std::map<std::string, std::string> fields;
    if (ref.isNull())
        return fields;
    const TagLib::Tag* tag = ref.tag();
    fields["title"] = tag->title().to8Bit(true);
    fields["album"] = tag->album().to8Bit(true);
    fields["artist"] = tag->artist().to8Bit(true);
    fields["comment"] = tag->comment().to8Bit(true);
    const TagLib::PropertyMap properties = ref.file()->properties();
    for (const char* key : {"REPLAYGAIN_TRACK_GAIN", "REPLAYGAIN_TRACK_PEAK", "R128_TRACK_GAIN"})
        if (properties.contains(key))
            fields[key] = properties[key].front().to8Bit(true);
    // MP4 keeps them as iTunes freeform items, which TagLib's property map does not name.
    if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(ref.file()))
        for (const auto& [key, item] :
             {std::pair{"REPLAYGAIN_TRACK_GAIN", "----:com.apple.iTunes:replaygain_track_gain"},
              std::pair{"REPLAYGAIN_TRACK_PEAK", "----:com.apple.iTunes:replaygain_track_peak"}})
            if (mp4->tag()->contains(item))
                fields[key] = mp4->tag()->item(item).toStringList().front().to8Bit(true);
    return fields;
}

} // namespace

TEST_F(FormatsTest, EveryFormatDecodesExactlyWithTheMp3sTagsChaptersAndReplayGain) {
    const std::vector<uint8_t> pcm = Pcm();
    const int64_t frames = static_cast<int64_t>(pcm.size() / 4);
    const std::span<const int16_t> samples(reinterpret_cast<const int16_t*>(pcm.data()),
                                           pcm.size() / 2);
    const double lufs = ReferenceLoudness(samples).integratedLufs;
    int peak = 0;
    for (const int16_t s : samples)
        peak = std::max(peak, std::abs(int{s}));

    // The MP3's tag is what every other format must carry.
    const fs::path mp3 = Make(TIntroFormat::Mp3, true);
    const auto mp3Fields = TagLibFields(mp3);
    EXPECT_EQ(mp3Fields.at("title"), "Album (intro)");
    EXPECT_EQ(mp3Fields.at("artist"), "Artist");
    const TProbe mp3Probe = Probe(mp3);
    const std::string secondStart =
        std::to_string(TIntroInfo::Milliseconds(drive_->tracks[0].pcm.size() / 4));
    const std::vector<std::string> chapters = {"0 One", secondStart + " Two \"2\""};
    EXPECT_EQ(mp3Probe.chapters, chapters);
    fs::remove(mp3);

    struct Row {
        TIntroFormat format;
        const char* extension;
        int rate;            // of the decoded stream
        bool flacExact;      // decodes to the PCM itself
        const char* gainKey; // the loudness field it carries, if any
    };
    for (const Row& row :
         {Row{TIntroFormat::Mp3, ".mp3", 44100, false, "REPLAYGAIN_TRACK_GAIN"},
          Row{TIntroFormat::Opus, ".opus", 48000, false, "R128_TRACK_GAIN"},
          Row{TIntroFormat::Aac, ".m4a", 44100, false, "REPLAYGAIN_TRACK_GAIN"},
          Row{TIntroFormat::Flac, ".flac", 44100, true, "REPLAYGAIN_TRACK_GAIN"},
          Row{TIntroFormat::Vorbis, ".ogg", 44100, false, "REPLAYGAIN_TRACK_GAIN"}}) {
        SCOPED_TRACE(row.extension);
        for (const bool tags : {true, false}) {
            SCOPED_TRACE(tags ? "tags" : "no tags");
            const fs::path file = Make(row.format, tags);
            EXPECT_EQ(file, dir_ / (std::string("cd-intro") + row.extension));
            EXPECT_EQ(std::distance(fs::directory_iterator(dir_), {}), 1) << "only the intro";
            const TRemoved removed{file};

            // Exact length: the intro's frames at the stream's rate.
            const int64_t expected = (frames * row.rate + 22050) / 44100;
            const std::string decoded = Decoded(file);
            TProbe probe = Probe(file);
            if (row.format == TIntroFormat::Aac) {
                // FFmpeg 5.1's MP4 reader skips the encoder's delay but does not cut the last
                // frame's padding when decoding; the edit list says the exact length.
                EXPECT_EQ(probe.durationTs, expected);
                EXPECT_GE(static_cast<int64_t>(decoded.size() / 4), expected);
                EXPECT_LT(static_cast<int64_t>(decoded.size() / 4), expected + 1024);
            } else if (row.format != TIntroFormat::Mp3 || tags) {
                // (the bare MP3 stream has no Info frame to say its length)
                EXPECT_EQ(static_cast<int64_t>(decoded.size() / 4), expected);
            }
            if (row.flacExact) {
                EXPECT_TRUE(decoded == std::string(pcm.begin(), pcm.end()))
                    << "FLAC decodes to the PCM bit for bit";
            }

            const auto fields = TagLibFields(file);
            if (!tags) {
                EXPECT_EQ(fields.at("title"), "");
                EXPECT_EQ(fields.at("comment"), "");
                EXPECT_EQ(fields.size(), 4u) << "no loudness field";
                EXPECT_TRUE(probe.chapters.empty());
                EXPECT_EQ(probe.tags.count("title"), 0u);
                continue;
            }
            for (const char* key : {"title", "album", "artist", "comment"})
                EXPECT_EQ(fields.at(key), mp3Fields.at(key)) << key;
            for (const char* key : {"title", "album", "artist"})
                EXPECT_EQ(probe.tags[key], mp3Fields.at(key)) << key;
            EXPECT_EQ(probe.chapters, chapters);
            // ReplayGain by libebur128's measure of the decoded file (-18 LUFS, Opus -23 in
            // Q7.8), with its largest decoded sample; FLAC's is the PCM's own.
            const TDecodedLoudness heard = DecodedLoudness(file.string());
            const double heardLufs = heard.reference.integratedLufs;
            if (row.flacExact) {
                EXPECT_NEAR(heardLufs, lufs, 0.01);
            }
            if (row.gainKey == nullptr) {
                EXPECT_EQ(fields.count("REPLAYGAIN_TRACK_GAIN"), 0u);
            } else if (std::string(row.gainKey) == "R128_TRACK_GAIN") {
                EXPECT_NEAR(std::stoi(fields.at(row.gainKey)), (-23 - heardLufs) * 256, 26);
                EXPECT_EQ(fields.count("REPLAYGAIN_TRACK_GAIN"), 0u) << "Opus forbids it";
                EXPECT_EQ(probe.tags["r128_track_gain"], fields.at(row.gainKey));
            } else {
                EXPECT_NEAR(std::stod(fields.at(row.gainKey)), -18 - heardLufs, 0.1);
                EXPECT_TRUE(fields.at(row.gainKey).ends_with(" dB"));
                const double written = std::stod(fields.at("REPLAYGAIN_TRACK_PEAK"));
                if (row.flacExact) {
                    EXPECT_NEAR(written, peak / 32768.0, 1e-5);
                } else {
                    EXPECT_NEAR(20 * std::log10(written / heard.samplePeak), 0, 0.1);
                }
                EXPECT_EQ(probe.tags["replaygain_track_gain"], fields.at(row.gainKey));
            }
        }
    }
}

// The sheet names the intro of its format; the sheet of an intro of another format is not
// replaced while that intro is there.
TEST_F(FormatsTest, TheCueSheetNamesTheIntroOfItsFormat) {
    request_.cueSheet = true;
    for (const auto& [format, line] :
         {std::pair{TIntroFormat::Mp3, "FILE \"cd-intro.mp3\" MP3"},
          std::pair{TIntroFormat::Flac, "FILE \"cd-intro.flac\" WAVE"}}) {
        if (format == TIntroFormat::Flac) {
            request_.format = format;
            EXPECT_THROW(RunIntroJobCore(request_, view_, lame_), Exception);
            fs::remove(dir_ / "cd-intro.mp3");
        }
        Make(format, true);
        std::ifstream in(dir_ / "cd-intro.cue");
        const std::string sheet{std::istreambuf_iterator<char>(in), {}};
        EXPECT_NE(sheet.find(line), std::string::npos) << sheet;
    }
}

// A cover file goes into the intro of every format as its front cover: ffprobe shows it as the
// file's attached picture, its bytes as they were in the file.
TEST_F(FormatsTest, TheCoverIsTheFrontCoverInEveryFormat) {
    // A PNG that is only its signature, header and end: enough for the header reader.
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x10\0\0\0\x10\x08\x02\0\0\0"
                          "\x90\x91\x68\x36\0\0\0\0IEND\xae\x42\x60\x82",
                          45);
    const fs::path coverFile = dir_ / "cover.png";
    std::ofstream(coverFile, std::ios::binary) << png;
    request_.cover = TCoverSource::File;
    request_.coverFile = coverFile.string();
    for (const TIntroFormat format : IntroFormats) {
        SCOPED_TRACE(IntroFormatName(format));
        const TRemoved intro{Make(format, true)};
        const TCommandResult r =
            RunCommand("/usr/bin/ffprobe", {"-v", "error", "-show_entries",
                                            "stream=codec_name:disposition=attached_pic", "-of",
                                            "csv=p=0", intro.file.string()});
        EXPECT_NE(r.out.find("png,1"), std::string::npos) << r.out;
        const TCommandResult picture =
            RunCommand("/usr/bin/ffmpeg", {"-v", "error", "-i", intro.file.string(), "-map", "0:v",
                                           "-c", "copy", "-f", "image2", "-"});
        EXPECT_EQ(picture.out, png);
    }
}

TEST_F(FormatsTest, ACancelOrAFailingEncoderLeavesNothing) {
    for (const TIntroFormat format :
         {TIntroFormat::Opus, TIntroFormat::Aac, TIntroFormat::Flac, TIntroFormat::Vorbis}) {
        SCOPED_TRACE(IntroFormatName(format));
        view_ = TView{};
        view_.cancelAt = 30;
        request_.format = format;
        EXPECT_TRUE(RunIntroJobCore(request_, view_, lame_).cancelled);
        EXPECT_TRUE(fs::is_empty(dir_));
    }

    // The encoder refuses its setting (Vorbis has no 8 kbit/s at 44.1 kHz stereo).
    view_ = TView{};
    request_.format = TIntroFormat::Vorbis;
    request_.compression.bitrate = 8;
    EXPECT_THROW(RunIntroJobCore(request_, view_, lame_), Exception);
    EXPECT_TRUE(fs::is_empty(dir_));

    // The disk fills while the FLAC is written: noise makes a FLAC larger than its WAV, which
    // alone fits under the limit.
    std::mt19937 random(7);
    for (CdTestTrack& track : drive_->tracks)
        for (uint8_t& byte : track.pcm)
            byte = static_cast<uint8_t>(random());
    request_.format = TIntroFormat::Flac;
    const std::string shown = (dir_ / "cd-intro.flac").string();
    const int code = RunWithFileSizeLimit(44 + Pcm().size(), [&] {
        try {
            RunIntroJobCore(request_, view_, lame_);
            return 1;
        } catch (const EInOutError& e) {
            return std::string(e.what()).find(shown) != std::string::npos ? 0 : 2;
        }
    });
    EXPECT_EQ(code, 0) << "1: no error, 2: the error does not name the intro, other: another error";
    EXPECT_TRUE(fs::is_empty(dir_));
}

// A full disk or a file size limit while the cover goes into the finished intro, in every format,
// ends the job with the write error naming the intro and the system's reason, and a cover of
// 16 MiB (more than a FLAC picture block holds) ends it before the disc is read, naming the cover:
// the earlier intro stays as it was, and nothing of the job's is left.
TEST_F(FormatsTest, AWriteThatFailsWhileTheCoverGoesInKeepsTheEarlierIntro) {
    // A picture's header, then 2 MiB: more than the room left below, which the WAV (still there)
    // and the encoded intro leave.
    std::string picture = TestPng(64, 64);
    picture.resize(2 << 20, 'p');
    std::string huge = picture;
    huge.resize(16 << 20, 'p');
    TTempDir covers("formats-covers");
    std::ofstream(covers.Path() / "cover.png", std::ios::binary) << picture;
    std::ofstream(covers.Path() / "16mib.png", std::ios::binary) << huge;
    request_.cover = TCoverSource::File;
    const uint64_t wavBytes = 44 + Pcm().size();
    enum class Fault { FileSizeLimit, FullDisk, HugeCover };
    bool skipped = false;
    for (const TIntroFormat format : IntroFormats) {
        for (const Fault fault : {Fault::FileSizeLimit, Fault::FullDisk, Fault::HugeCover}) {
            const char* faultName = fault == Fault::FileSizeLimit ? "file size limit"
                                    : fault == Fault::FullDisk    ? "full disk"
                                                                  : "16 MiB cover";
            SCOPED_TRACE(std::string(IntroFormatName(format)) + ", " + faultName);
            request_.format = format;
            request_.coverFile =
                (covers.Path() / (fault == Fault::HugeCover ? "16mib.png" : "cover.png")).string();
            const fs::path intro = dir_ / (std::string("cd-intro") + IntroFormatExtension(format));
            const std::string named =
                fault == Fault::HugeCover ? request_.coverFile : intro.string();
            const std::string why = fault == Fault::FileSizeLimit ? SysErrorMessage(EFBIG)
                                    : fault == Fault::FullDisk    ? SysErrorMessage(ENOSPC)
                                                                  : "16777173";
            // In a child, for the limit and the disk; the result is the first check that fails.
            auto run = [&] {
                std::ofstream(intro, std::ios::binary) << "the earlier intro";
                view_ = TView{};
                drive_->streamsCreated = 0;
                view_.onLameText = [&](const std::string& text) {
                    if (text != "OK")
                        return;
                    const struct rlimit size { wavBytes + (1 << 20), wavBytes + (1 << 20) };
                    if (fault == Fault::FileSizeLimit)
                        ::setrlimit(RLIMIT_FSIZE, &size);
                    else if (fault == Fault::FullDisk)
                        FillDisk(dir_.string(), "filler", 1 << 20);
                };
                try {
                    RunIntroJobCore(request_, view_, lame_);
                    return 1;
                } catch (const Exception& e) {
                    if (e.Message().find(named) == std::string::npos ||
                        e.Message().find(why) == std::string::npos) {
                        std::cerr << e.Message() << "\n";
                        return 2;
                    }
                }
                std::ifstream in(intro, std::ios::binary);
                if (std::string(std::istreambuf_iterator<char>(in), {}) != "the earlier intro")
                    return 3;
                for (const auto& entry : fs::directory_iterator(dir_))
                    if (entry.path() != intro && entry.path().filename() != "filler")
                        return 4;
                if (fault == Fault::HugeCover && drive_->streamsCreated != 0)
                    return 5;
                return 0;
            };
            int code = 0;
            if (fault == Fault::FileSizeLimit)
                code = RunWithFileSizeLimit(RLIM_INFINITY, run);
            else if (fault == Fault::FullDisk)
                code = RunOnOwnDisk(dir_.string(), 64 << 20, run);
            else
                code = run();
            if (code == NoOwnDisk) {
                skipped = true;
                continue;
            }
            EXPECT_EQ(code, 0) << "1: no error, 2: the error does not name the file and why, 3: "
                                  "the earlier intro changed, 4: a file left, 5: the disc was read";
            fs::remove(intro);
        }
    }
    if (skipped)
        GTEST_SKIP() << "no tmpfs of the test's own: the full disk rows did not run";
}

// The encoder of the other formats refuses with its own error, whatever layer found the fault
// (a WAV it cannot take is read by the MP3 encoder's layout reader), and MP3 is not asked of it.
TEST(AvCoderErrors, OneErrorTypeAndNoMp3) {
    const TTempDir dir("formats");
    struct Row {
        const char* name;
        std::string bytes;
    };
    std::string eightBit = std::string("RIFF\x24\x00\x00\x00WAVEfmt \x10\x00\x00\x00", 20) +
                           std::string("\x01\x00\x02\x00\x44\xAC\x00\x00\x88\x58\x01\x00\x02\x00"
                                       "\x08\x00",
                                       16) +
                           std::string("data\x00\x00\x00\x00", 8);
    for (const Row& row :
         {Row{"not a WAVE file", "plain text, no header"}, Row{"8-bit samples", eightBit}}) {
        SCOPED_TRACE(row.name);
        const fs::path wav = dir / "in.wav";
        std::ofstream(wav, std::ios::binary) << row.bytes;
        TAvCoder coder;
        EXPECT_THROW(coder.Encode(wav.string(), (dir / "out.flac").string(),
                                  AvCodecSettingsFor(TIntroFormat::Flac, false, 128, 4), {}),
                     EAvError);
    }
    EXPECT_THROW(AvCodecSettingsFor(TIntroFormat::Mp3, false, 128, 4), std::invalid_argument);
}

// --previews: a file per track in the intro's format, <name>-NN.<ext>, each its track's segment to
// the sample with short fades of its own and a tag of its own (title, artist, album, number,
// ReplayGain, the program's mark), read back by TagLib and ffprobe; in FLAC its samples between
// the fades are the intro's own, levelled as the intro is.
TEST_F(FormatsTest, PreviewsInEveryFormatAreTheSegmentsWithTagsOfTheirOwn) {
    request_.previews = true;
    request_.effects.normalize = true;
    request_.effects.loudnessTarget = -14;
    const std::vector<std::pair<std::string, int64_t>> tracks = {
        {"One", static_cast<int64_t>(drive_->tracks[0].pcm.size() / 4)},
        {"Two \"2\"", static_cast<int64_t>(drive_->tracks[1].pcm.size() / 4)}};
    struct Row {
        TIntroFormat format;
        int rate; // of the decoded stream
    };
    for (const Row& row : {Row{TIntroFormat::Mp3, 44100}, Row{TIntroFormat::Opus, 48000},
                           Row{TIntroFormat::Aac, 44100}, Row{TIntroFormat::Flac, 44100},
                           Row{TIntroFormat::Vorbis, 44100}}) {
        const std::string ext = IntroFormatExtension(row.format);
        SCOPED_TRACE(ext);
        request_.format = row.format;
        const TIntroFiles files = RunIntroJobCore(request_, view_, lame_);
        ASSERT_FALSE(files.cancelled);
        const std::vector<std::string> names = {(dir_ / ("cd-intro-01" + ext)).string(),
                                                (dir_ / ("cd-intro-02" + ext)).string()};
        EXPECT_EQ(files.shared, names);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_), {}), 3) << "the intro and two";
        const std::string intro = Decoded(files.mp3Path);
        int64_t introAt = 0;
        for (size_t i = 0; i < names.size(); ++i) {
            SCOPED_TRACE(names[i]);
            const TRemoved removed{names[i]};
            const auto& [title, frames] = tracks[i];
            const int64_t expected = (frames * row.rate + 22050) / 44100;
            const std::string decoded = Decoded(names[i]);
            const TProbe probe = Probe(names[i]);
            if (row.format == TIntroFormat::Aac)
                EXPECT_EQ(probe.durationTs, expected);
            else
                EXPECT_EQ(static_cast<int64_t>(decoded.size() / 4), expected);
            const auto fields = TagLibFields(names[i]);
            EXPECT_EQ(fields.at("title"), title);
            EXPECT_EQ(fields.at("artist"), "Artist");
            EXPECT_EQ(fields.at("album"), "Album");
            EXPECT_EQ(probe.tags.at("title"), title);
            EXPECT_EQ(probe.tags.count("track") + probe.tags.count("tracknumber"), 1u);
            EXPECT_EQ(fields.count(row.format == TIntroFormat::Opus ? "R128_TRACK_GAIN"
                                                                    : "REPLAYGAIN_TRACK_GAIN"),
                      1u);
            TagLib::FileRef ref(names[i].c_str());
            EXPECT_EQ(ref.file()->properties()["TRACKNUMBER"].front().toInt(),
                      static_cast<int>(i) + 1);
            EXPECT_TRUE(probe.chapters.empty()) << "a preview is one track";
            if (row.format == TIntroFormat::Flac) {
                // Its own fades: silent at its first sample, the intro's sound between them.
                const auto* p = reinterpret_cast<const int16_t*>(decoded.data());
                const auto* s = reinterpret_cast<const int16_t*>(intro.data()) + introAt * 2;
                int previewStart = 0;
                int introStart = 0;
                for (int k = 0; k < 100; ++k) {
                    previewStart = std::max(previewStart, std::abs(int{p[k]}));
                    introStart = std::max(introStart, std::abs(int{s[k]}));
                }
                EXPECT_LT(previewStart * 10, introStart);
                const int64_t in = 44100 * 2 / 10;
                const int64_t out = frames - 44100;
                EXPECT_TRUE(std::equal(p + in * 2, p + out * 2, s + in * 2));
            }
            introAt += frames;
        }
        fs::remove(files.mp3Path);
    }
}

// A file of the user's in a preview's place stays as it was, with a warning, and the intro and
// the other previews are made; the program's own previews of an earlier job are replaced; a
// cancel while the previews or the video are made leaves nothing, the intro included.
TEST_F(FormatsTest, PreviewsReplaceOnlyTheirOwnFilesAndACancelLeavesNothing) {
    request_.previews = true;
    std::vector<std::string> warnings;
    class TWarnings : public TView {
      public:
        explicit TWarnings(std::vector<std::string>& to) : to_(to) {}
        void Warning(const std::string& text) override { to_.push_back(text); }
        std::vector<std::string>& to_;
    } view(warnings);
    const fs::path mine = dir_ / "cd-intro-02.mp3";
    std::ofstream(mine) << "mine";
    TIntroFiles files = RunIntroJobCore(request_, view, lame_);
    EXPECT_EQ(files.shared, std::vector<std::string>{(dir_ / "cd-intro-01.mp3").string()});
    std::ifstream in(mine);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "mine");
    EXPECT_EQ(std::count_if(
                  warnings.begin(), warnings.end(),
                  [&](const std::string& w) { return w.find(mine.string()) != std::string::npos; }),
              1);

    fs::remove(mine);
    const auto written = fs::last_write_time(dir_ / "cd-intro-01.mp3");
    files = RunIntroJobCore(request_, view, lame_);
    EXPECT_EQ(files.shared.size(), 2u);
    EXPECT_NE(fs::last_write_time(dir_ / "cd-intro-01.mp3"), written);

    // A cancel while the second preview is made, or while the video is.
    request_.video = TVideoShape::Square;
    request_.page = true;
    for (const std::string step : {"Превью дорожки 2", "Видео"}) {
        SCOPED_TRACE(step);
        for (const auto& entry : fs::directory_iterator(dir_))
            fs::remove(entry);
        bool reached = false;
        view.cancel = false;
        view.onLameText = [&](const std::string& text) {
            if (text == step)
                view.cancel = reached = true;
        };
        files = RunIntroJobCore(request_, view, lame_);
        EXPECT_TRUE(reached);
        EXPECT_TRUE(files.cancelled);
        EXPECT_TRUE(fs::is_empty(dir_));
    }
}
