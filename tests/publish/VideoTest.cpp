#include "publish/IntroVideo.h"
#include "publish/VideoPicture.h"

#include "tests/support/RealMusicDisc.h"
#include "tests/support/ReferenceLoudness.h"
#include "tests/support/RunCommand.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* Ffmpeg = "/usr/bin/ffmpeg";
constexpr const char* Ffprobe = "/usr/bin/ffprobe";
constexpr const char* Tesseract = "/usr/bin/tesseract";
constexpr double FrameSeconds = 1.0 / VideoFramesPerSecond;
constexpr uint64_t SegmentFrames = 4 * IntroFramesPerSecond;

// A title that means something to FFmpeg's option and expansion parsers.
const char* const OddTitle = "50% {pts} 'quoted' : \\ [x] %{localtime}";

TCommandResult Tool(const char* program, const std::vector<std::string>& args) {
    TCommandResult r = RunCommand(program, args);
    EXPECT_EQ(r.status, 0) << program << ": " << r.err;
    return r;
}

// A 16-bit stereo 44.1 kHz WAV of `seconds`: a tone, or a stretch of a real recording.
void MakeWav(const fs::path& path, double seconds, const std::optional<fs::path>& recording) {
    std::vector<std::string> args = {"-v", "error", "-y"};
    if (recording)
        args.insert(args.end(), {"-ss", "20", "-i", recording->string()});
    else
        args.insert(args.end(), {"-f", "lavfi", "-i", "sine=frequency=330:sample_rate=44100"});
    args.insert(args.end(), {"-t", std::to_string(seconds), "-ac", "2", "-ar", "44100", "-c:a",
                             "pcm_s16le", path.string()});
    Tool(Ffmpeg, args);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = std::min(text.find('\n', at), text.size());
        if (end > at)
            lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// What ffprobe says of a file, "streams.stream.0.codec_name" -> "h264".
std::map<std::string, std::string> Probe(const std::string& path) {
    const TCommandResult r = Tool(Ffprobe, {"-v", "error", "-show_streams", "-show_chapters",
                                            "-show_format", "-of", "flat", path});
    std::map<std::string, std::string> fields;
    for (const std::string& line : Lines(r.out)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string value = line.substr(eq + 1);
        if (value.size() >= 2 && value.front() == '"')
            value = value.substr(1, value.size() - 2);
        fields[line.substr(0, eq)] = value;
    }
    return fields;
}

double Number(const std::map<std::string, std::string>& fields, const std::string& key) {
    const auto it = fields.find(key);
    if (it == fields.end()) {
        ADD_FAILURE() << "ffprobe gives no " << key;
        return NAN;
    }
    return std::stod(it->second);
}

// The text tesseract reads in the frame at `seconds`.
std::string ReadFrame(const std::string& video, double seconds, const fs::path& png) {
    Tool(Ffmpeg, {"-v", "error", "-y", "-ss", std::to_string(seconds), "-i", video, "-frames:v",
                  "1", png.string()});
    // Lower case, with each run of spaces and line breaks one space: a title may wrap.
    std::string text;
    for (const unsigned char c : Tool(Tesseract, {png.string(), "-"}).out) {
        if (!std::isspace(c))
            text += static_cast<char>(std::tolower(c));
        else if (!text.empty() && text.back() != ' ')
            text += ' ';
    }
    return text;
}

std::string Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TVideoContent Content(const std::string& album) {
    TVideoContent content;
    content.info.album = album;
    content.info.performer = "The Quiet Harbour";
    content.info.AddSegment(1, SegmentFrames, OddTitle, "");
    content.info.AddSegment(4, SegmentFrames, "Lighthouse Keeper", "Marina Vale");
    content.info.AddSegment(7, SegmentFrames,
                            "Ночная дорога домой через весь большой спящий город до утра", "");
    return content;
}

struct TVideoCase {
    const char* name;
    TVideoShape shape;
    const char* cover; // ffmpeg's file name for the picture, or none
    bool realMusic;
    bool unnamedFiles; // input and output as /proc/self/fd/N of O_TMPFILE files
};

class VideoTest : public testing::TestWithParam<TVideoCase> {
  protected:
    TTempDir dir_{"video"};
};

// The file of a table row: both streams, the size and rate, the length of the WAV to a frame, a
// chapter per segment at its place, the caption of the second segment (and without a cover the
// album's title) where a reader sees it, and the sound as loud as the WAV's.
TEST_P(VideoTest, MakesTheIntrosVideo) {
    const TVideoCase& c = GetParam();
    std::optional<fs::path> recording;
    if (c.realMusic) {
        const std::vector<fs::path> recordings = RealRecordings();
        if (recordings.empty())
            GTEST_SKIP() << "singularity-music is not installed (scripts/install-deps test)";
        recording = recordings.front();
    }
    const double seconds = 12.0;
    const fs::path wav = dir_ / "intro.wav";
    MakeWav(wav, seconds, recording);
    TVideoContent content = Content(c.cover != nullptr ? "Harbour Songs" : "Summer Tapes");
    if (c.cover != nullptr) {
        const fs::path cover = dir_ / c.cover;
        Tool(Ffmpeg, {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=640x480", "-frames:v",
                      "1", cover.string()});
        content.cover = LoadCoverFile(cover.string());
    }

    std::string input = wav.string();
    std::string output = (dir_ / "intro.mp4").string();
    std::string probePath = output;
    int inputFd = -1, outputFd = -1;
    if (c.unnamedFiles) {
        inputFd = ::open(wav.c_str(), O_RDONLY | O_CLOEXEC);
        outputFd = ::open(dir_.String().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        ASSERT_GE(inputFd, 0);
        ASSERT_GE(outputFd, 0);
        input = "/proc/self/fd/" + std::to_string(inputFd);
        output = "/proc/self/fd/" + std::to_string(outputFd);
        probePath = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(outputFd);
    }

    TIntroVideo video;
    std::vector<uint16_t> progress;
    video.SetOnProgress([&](TIntroVideo&, uint16_t percent) { progress.push_back(percent); });
    EXPECT_TRUE(video.Make(input, output, c.shape, content));
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 100);

    const auto probe = Probe(probePath);
    const TVideoSize size = VideoSizeOf(c.shape);
    EXPECT_EQ(probe.at("streams.stream.0.codec_name"), "h264");
    EXPECT_EQ(probe.at("streams.stream.0.pix_fmt"), "yuv420p");
    EXPECT_EQ(probe.at("streams.stream.0.width"), std::to_string(size.width));
    EXPECT_EQ(probe.at("streams.stream.0.height"), std::to_string(size.height));
    EXPECT_EQ(probe.at("streams.stream.0.r_frame_rate"), "30/1");
    EXPECT_EQ(probe.at("streams.stream.1.codec_name"), "aac");
    EXPECT_EQ(probe.at("streams.stream.1.sample_rate"), "44100");
    EXPECT_EQ(probe.at("streams.stream.1.channels"), "2");
    // Besides these, only the chapters' own text track that MP4 players read.
    int media = 0;
    for (const auto& [key, value] : probe)
        if (key.ends_with(".codec_type") && (value == "video" || value == "audio"))
            ++media;
    EXPECT_EQ(media, 2);
    for (const char* stream : {"0", "1"})
        EXPECT_NEAR(Number(probe, std::string("streams.stream.") + stream + ".duration"), seconds,
                    FrameSeconds)
            << "stream " << stream;
    EXPECT_EQ(probe.at("format.tags.title"), content.info.Title());
    EXPECT_EQ(probe.at("format.tags.artist"), "The Quiet Harbour");
    EXPECT_EQ(probe.at("format.tags.album"), content.info.album);
    // A keyframe at least every 2 s, so that a player seeks quickly.
    double lastKey = 0;
    for (const std::string& line :
         Lines(Tool(Ffprobe, {"-v", "error", "-select_streams", "v", "-skip_frame", "nokey",
                              "-show_entries", "frame=pts_time", "-of", "csv=p=0", probePath})
                   .out)) {
        EXPECT_LE(std::stod(line) - lastKey, 2.0 + 1e-6) << line;
        lastKey = std::stod(line);
    }
    EXPECT_GE(lastKey, seconds - 2.0);
    ASSERT_EQ(probe.count("chapters.chapter.3.start_time"), 0u);
    for (int i = 0; i < 3; ++i) {
        const std::string key = "chapters.chapter." + std::to_string(i);
        EXPECT_NEAR(Number(probe, key + ".start_time"), 4.0 * i, FrameSeconds) << key;
        EXPECT_NEAR(Number(probe, key + ".end_time"), 4.0 * (i + 1), FrameSeconds) << key;
    }
    EXPECT_EQ(probe.at("chapters.chapter.1.tags.title"), "04. Lighthouse Keeper / Marina Vale");
    EXPECT_EQ(probe.at("chapters.chapter.2.tags.title").rfind("07. Ночная", 0), 0u);

    const std::string seen = ReadFrame(probePath, 6.0, dir_ / "chapter2.png");
    // The waveform moves: another frame of the same caption is another picture.
    ReadFrame(probePath, 6.5, dir_ / "later.png");
    EXPECT_NE(Bytes(dir_ / "chapter2.png"), Bytes(dir_ / "later.png"));
    EXPECT_NE(seen.find("lighthouse keeper"), std::string::npos) << seen;
    EXPECT_NE(seen.find("marina vale"), std::string::npos) << seen;
    // The odd title is drawn as it stands, not expanded.
    const std::string first = ReadFrame(probePath, 2.0, dir_ / "chapter1.png");
    EXPECT_NE(first.find("quoted"), std::string::npos) << first;
    EXPECT_NE(first.find("pts"), std::string::npos) << first;
    EXPECT_NE(first.find("localtime"), std::string::npos) << first;
    if (c.cover == nullptr) {
        EXPECT_NE(seen.find("summer tapes"), std::string::npos) << seen;
    }

    if (c.realMusic) {
        const TDecodedLoudness source = DecodedLoudness(wav.string());
        const TDecodedLoudness made = DecodedLoudness(probePath);
        EXPECT_NEAR(made.reference.integratedLufs, source.reference.integratedLufs, 0.3);
    }
    if (inputFd >= 0)
        ::close(inputFd);
    if (outputFd >= 0)
        ::close(outputFd);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, VideoTest,
    testing::Values(TVideoCase{"WidePngUnnamedFiles", TVideoShape::Wide, "cover.png", false, true},
                    TVideoCase{"SquareNoCover", TVideoShape::Square, nullptr, false, false},
                    TVideoCase{"VerticalJpegRealMusic", TVideoShape::Vertical, "cover.jpg", true,
                               false}),
    [](const testing::TestParamInfo<TVideoCase>& info) { return std::string(info.param.name); });

// Captions fit their box whatever the title: at most the lines allowed, each no wider than the
// box, every word kept at some size from the largest down, and "…" only when even the smallest
// size cannot hold the whole title.
TEST(VideoCaptionTest, TitlesFitTheirBox) {
    const std::string file = CaptionFontFile();
    ASSERT_FALSE(file.empty()) << "no font (scripts/install-deps build installs fonts-dejavu-core)";
    TCaptionFont font(file);
    const struct {
        std::string text;
        size_t lines; // expected
        bool largest; // at the largest size
        bool cut;     // ends in "…"
    } cases[] = {
        {"Paper Boats", 1, true, false},
        {"  Paper\tBoats\n", 1, true, false},
        {"Когда зажигаются фонари над рекой и над всем старым городом", 3, false, false},
        {std::string(200, 'W'), 3, false, true},
        {"The Long Road Home " + std::string(40, 'x') +
             " (Extended Version Recorded Live at the "
             "Old Grain Exchange on a Rainy Tuesday in November of That Very Long Year)",
         3, false, true},
        {"a\xFF\xC3z", 1, true, false},
        {" \t\n", 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const TFittedText fitted = FitText(font, c.text, 600, 3, 80, 40);
        ASSERT_EQ(fitted.lines.size(), c.lines);
        if (c.lines == 0)
            continue;
        EXPECT_EQ(fitted.size == 80, c.largest) << fitted.size;
        EXPECT_GE(fitted.size, 40);
        EXPECT_EQ(fitted.lines.back().ends_with("…"), c.cut) << fitted.lines.back();
        for (size_t i = 0; i < fitted.lines.size(); ++i) {
            EXPECT_LE(fitted.widths[i], 600) << fitted.lines[i];
            EXPECT_EQ(fitted.lines[i].find_first_of("\t\n"), std::string::npos);
        }
    }
    // Not cut: the words are all there, in order.
    const TFittedText russian = FitText(font, "Когда зажигаются фонари над рекой", 600, 3, 80, 40);
    std::string joined;
    for (const std::string& line : russian.lines)
        joined += (joined.empty() ? "" : " ") + line;
    EXPECT_EQ(joined, "Когда зажигаются фонари над рекой");
}

class VideoFailureTest : public testing::Test {
  protected:
    TTempDir dir_{"video"};
    fs::path wav_ = dir_ / "intro.wav";
    void SetUp() override { MakeWav(wav_, 3.0, std::nullopt); }
};

// Cancel from the progress event: Make stops after that chunk and says so.
TEST_F(VideoFailureTest, CancelFromTheProgressEventReturnsFalse) {
    TIntroVideo video;
    int events = 0;
    video.SetOnProgress([&](TIntroVideo& sender, uint16_t percent) {
        ++events;
        EXPECT_LT(percent, 100);
        sender.Cancel();
    });
    EXPECT_FALSE(video.Make(wav_.string(), (dir_ / "out.mp4").string(), TVideoShape::Wide,
                            Content("Album")));
    EXPECT_EQ(events, 1);
}

// A WAV that cannot be read or is not one, and an output that cannot be written: EVideoError
// naming the file.
TEST_F(VideoFailureTest, UnreadableInputOrUnwritableOutputNamesTheFile) {
    const fs::path text = dir_ / "notes.wav";
    Tool(Ffmpeg, {"-v", "error", "-y", "-f", "lavfi", "-i", "anullsrc=r=22050:cl=mono", "-t", "1",
                  text.string()});
    const struct {
        std::string input, output, named;
    } cases[] = {
        {(dir_ / "missing.wav").string(), (dir_ / "a.mp4").string(), "missing.wav"},
        {text.string(), (dir_ / "b.mp4").string(), "notes.wav"},
        {wav_.string(), (dir_ / "no-such-folder" / "c.mp4").string(), "no-such-folder/c.mp4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        TIntroVideo video;
        try {
            video.Make(c.input, c.output, TVideoShape::Square, Content("Album"));
            ADD_FAILURE() << "no error";
        } catch (const EVideoError& e) {
            EXPECT_NE(e.Message().find(c.named), std::string::npos) << e.Message();
        }
    }
}

} // namespace
