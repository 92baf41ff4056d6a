// The whole program on disc images: make-test-disc writes a disc, vozodaz-cli makes the intro
// through libcdio's image drivers, libmpg123 decodes the MP3.

#include "tests/support/Mp3Decode.h"
#include "tests/support/RunCommand.h"
#include "tools/TestDiscSignal.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

class EndToEndTest : public ::testing::Test {
  protected:
    void SetUp() override { ::unsetenv("VOZODAZ_DISC_IMAGES"); }

    std::string MakeDisc(const std::vector<std::string>& options) {
        const std::string cue = (dir_ / "disc.cue").string();
        std::vector<std::string> args = options;
        args.push_back(cue);
        const auto r = RunCommand(VOZODAZ_MAKE_TEST_DISC, args);
        EXPECT_EQ(r.status, 0) << r.err;
        return cue;
    }

    TTempDir tmp_{"e2e"};
    const fs::path dir_ = tmp_.Path();
};

// Each segment decoded from the MP3 comes from the right track, in order, at the right length.
TEST_F(EndToEndTest, SegmentsOfEveryTrackInOrder) {
    struct Case {
        const char* name;
        std::vector<std::string> disc; // make-test-disc options
        std::vector<std::string> job;  // vozodaz-cli options
        std::vector<int> trackNumbers; // of the segments, in order
        std::vector<double> seconds;   // length of each segment
        bool gapless;                  // the MP3 carries a tag that names delay and padding
    };
    const Case cases[] = {
        {"CBR 128, a short track",
         {"--lengths", "225,120,225,225"},
         {"--length", "2"},
         {1, 2, 3, 4},
         {2, 1.6, 2, 2},
         false},
        {"VBR, offset, data track and first track 5",
         {"--lengths", "4s,3s,4s", "--first-track", "5", "--data-track", "150"},
         {"--offset", "1", "--length", "2", "--vbr", "2"},
         {5, 6, 7},
         {2, 2, 2},
         true},
        {"CBR 64 resampled",
         {"--lengths", "3s,3s"},
         {"--length", "2", "--bitrate", "64"},
         {1, 2},
         {2, 2},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string cue = MakeDisc(c.disc);
        const fs::path out = dir_ / "out";
        std::vector<std::string> args = {"--image", cue, "--folder", out.string(), "--quiet"};
        args.insert(args.end(), c.job.begin(), c.job.end());
        const auto r = RunCommand(VOZODAZ_CLI, args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string mp3 = (out / "cd-intro.mp3").string();
        EXPECT_EQ(r.out, mp3 + "\n");
        EXPECT_FALSE(fs::exists(out / "cd-intro.wav"));

        const TDecodedMp3 audio = DecodeMp3(mp3);
        ASSERT_TRUE(audio.ok);
        ASSERT_EQ(audio.channels, 2);
        double total = 0;
        for (double s : c.seconds)
            total += s;
        const double expectedFrames = total * static_cast<double>(audio.rate);
        const double frames = static_cast<double>(audio.Frames());
        // Without a tag the decoder cannot trim the encoder's delay and the last frame's padding.
        EXPECT_GE(frames, expectedFrames - (c.gapless ? 1152 : 0));
        EXPECT_LE(frames, expectedFrames + (c.gapless ? 1152 : 3 * 1152));

        double start = 0;
        for (size_t i = 0; i < c.trackNumbers.size(); ++i) {
            // The middle of the segment, clear of the joins.
            const auto from = static_cast<size_t>((start + 0.25) * static_cast<double>(audio.rate));
            const auto length =
                static_cast<size_t>((c.seconds[i] - 0.5) * static_cast<double>(audio.rate));
            const double f = EstimateFrequency(audio, from, length);
            EXPECT_NEAR(f, TestDiscSignal::Frequency(c.trackNumbers[i]), 5) << "segment " << i;
            start += c.seconds[i];
        }
        fs::remove_all(out);
    }
}

TEST_F(EndToEndTest, CdrdaoTocImage) {
    const std::string cue = MakeDisc({"--lengths", "2s,2s", "--toc"});
    const std::string toc = (dir_ / "disc.toc").string();
    ASSERT_TRUE(fs::exists(toc));
    const auto r = RunCommand(VOZODAZ_CLI,
                              {"--image", toc, "--folder", dir_.string(), "--quiet", "--vbr", "0"});
    ASSERT_EQ(r.status, 0) << r.err;
    const TDecodedMp3 audio = DecodeMp3((dir_ / "cd-intro.mp3").string());
    ASSERT_TRUE(audio.ok);
    EXPECT_NEAR(EstimateFrequency(audio, 11025, 22050), TestDiscSignal::Frequency(1), 5);
    EXPECT_NEAR(EstimateFrequency(audio, 88200 + 11025, 22050), TestDiscSignal::Frequency(2), 5);
}

// Reading the image as a drive is read, through paranoia, makes the very same MP3. --eject has
// nothing to open on an image and changes nothing.
TEST_F(EndToEndTest, ParanoiaReaderMakesTheSameIntro) {
    const struct {
        const char* name;
        std::vector<std::string> disc;
        const char* image;
    } cases[] = {
        {"cue, pregaps, data track, first track 3",
         {"--lengths", "3s,2s,3s", "--pregap", "40", "--data-track", "150", "--first-track", "3"},
         "disc.cue"},
        {"TOC", {"--lengths", "3s,3s", "--toc"}, "disc.toc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MakeDisc(c.disc);
        const std::string image = (dir_ / c.image).string();
        std::vector<std::string> mp3s;
        for (const bool paranoia : {false, true}) {
            // The same name in two folders: the name may go into the MP3.
            const fs::path folder = dir_ / (paranoia ? "paranoia" : "direct");
            std::vector<std::string> args = {"--image",       image,      "--folder",
                                             folder.string(), "--offset", "1",
                                             "--length",      "2",        "--quiet"};
            if (paranoia) {
                args.insert(args.end(), {"--paranoia", "--eject"});
            }
            const auto r = RunCommand(VOZODAZ_CLI, args);
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            std::ifstream in(folder / "cd-intro.mp3", std::ios::binary);
            mp3s.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        EXPECT_GT(mp3s[0].size(), 10000u);
        EXPECT_TRUE(mp3s[0] == mp3s[1]);
    }
}

// The files to share, made by the program on a disc image with CD-TEXT and a cover: stdout names
// each before the intro; the page in a real Chromium plays the intro for exactly its decoded
// length, a click on a track moves it to that track's chapter, and every preview loads; the video
// has its streams, a chapter per track and the intro's length; a file of the user's in the page's
// place stays as it was, and the rest is made; a video that fails leaves the intro made.
TEST_F(EndToEndTest, TheIntroSharedAsVideoPreviewsAndAPageThatPlaysInABrowser) {
    if (RunCommand("/bin/sh", {"-c", "command -v chromium"}).status != 0)
        GTEST_SKIP() << "chromium is not installed (install-deps test)";
    MakeDisc({"--lengths", "6s,5s,7s", "--title", "Album <b>&", "--performer", "Band",
              "--track-title", "One", "--track-title", "Two '2'", "--track-title", "Three"});
    const fs::path cover = dir_ / "cover.png";
    ASSERT_EQ(RunCommand("/usr/bin/ffmpeg",
                         {"-nostdin", "-v", "error", "-f", "lavfi", "-i",
                          "color=c=0x336699:s=64x64", "-frames:v", "1", cover.string()})
                  .status,
              0);
    const fs::path out = dir_ / "out";
    const auto r =
        RunCommand(VOZODAZ_CLI, {"--image", (dir_ / "disc.cue").string(), "--folder", out.string(),
                                 "--length", "3", "--cover", cover.string(), "--video", "wide",
                                 "--previews", "--page", "--quiet"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string base = (out / "cd-intro").string();
    EXPECT_EQ(r.out, base + "-01.mp3\n" + base + "-02.mp3\n" + base + "-03.mp3\n" + base +
                         ".mp4\n" + base + ".png\n" + base + ".html\n" + base + ".mp3\n");

    const TDecodedMp3 intro = DecodeMp3(base + ".mp3");
    ASSERT_TRUE(intro.ok);
    EXPECT_EQ(intro.Frames(), 9 * 44100);
    const auto browser =
        RunCommand("/usr/bin/python3", {VOZODAZ_PAGE_IN_BROWSER, base + ".html", "--click", "2"});
    ASSERT_EQ(browser.status, 0) << browser.err;
    const auto report = nlohmann::json::parse(browser.out, nullptr, false);
    ASSERT_FALSE(report.is_discarded()) << browser.out;
    EXPECT_EQ(report.value("errors", nlohmann::json::array()), nlohmann::json::array());
    ASSERT_EQ(report["audio"].size(), 4u) << report.dump();
    EXPECT_NEAR(report["audio"][0]["duration"].get<double>(), 9.0, 0.05) << report.dump();
    for (size_t i = 1; i < 4; ++i)
        EXPECT_NEAR(report["audio"][i]["duration"].get<double>(), 3.0, 0.05) << report.dump();
    EXPECT_NEAR(report["click"]["currentTime"].get<double>(), 3.0, 0.1) << report.dump();
    EXPECT_EQ(report["heading"], "Album <b>&");
    EXPECT_EQ(report["tracks"][1]["title"], "Two '2'");

    const auto probe = RunCommand("/usr/bin/ffprobe",
                                  {"-v", "error", "-show_entries", "stream=codec_type,width,height",
                                   "-show_entries", "format=duration", "-show_chapters", "-of",
                                   "compact=p=0:nk=1", base + ".mp4"});
    EXPECT_NE(probe.out.find("video|1920|1080"), std::string::npos) << probe.out;
    EXPECT_NE(probe.out.find("audio"), std::string::npos) << probe.out;
    EXPECT_NE(probe.out.find("02. Two '2'"), std::string::npos) << probe.out;

    // The user's own page stays; the rest is made again, and said.
    std::ofstream(base + ".html") << "mine";
    const auto again =
        RunCommand(VOZODAZ_CLI, {"--image", (dir_ / "disc.cue").string(), "--folder", out.string(),
                                 "--length", "3", "--previews", "--page"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.err.find(base + ".html"), std::string::npos) << again.err;
    std::ifstream page(base + ".html");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(page), {}), "mine");
    EXPECT_EQ(again.out,
              base + "-01.mp3\n" + base + "-02.mp3\n" + base + "-03.mp3\n" + base + ".mp3\n");
    // A video that cannot be made (no font on the system) costs only itself.
    const fs::path noFonts = dir_ / "fonts.conf";
    std::ofstream(noFonts) << "<?xml version=\"1.0\"?><fontconfig></fontconfig>\n";
    const auto noVideo =
        RunCommand("/usr/bin/env", {"FONTCONFIG_FILE=" + noFonts.string(), VOZODAZ_CLI, "--image",
                                    (dir_ / "disc.cue").string(), "--folder", out.string(),
                                    "--length", "3", "--video", "vertical"});
    ASSERT_EQ(noVideo.status, 0) << noVideo.err;
    EXPECT_NE(noVideo.err.find(base + ".mp4"), std::string::npos) << noVideo.err;
    EXPECT_EQ(noVideo.out, base + ".mp3\n");
}

// The codecs, the video's libraries and the music analysis's are opened when a job needs them:
// one that cannot be opened (here: not a library) or lacks a function (a library without any)
// fails the job that needs it, or costs only the optional part, with the library and the
// loader's reason named; a job runs as if the ones it does not need were not there.
TEST_F(EndToEndTest, ALibraryOpenedAtRunTimeThatFailsIsNamedByTheJobThatNeedsIt) {
    const std::string cue = MakeDisc({"--lengths", "4s,4s"});
    struct Case {
        const char* name;
        std::vector<std::string> job;
        std::vector<std::string> notLibraries, noFunctions; // put first in the library path
        const char* made;                                   // the file the job ends with, if any
        std::vector<std::string> said; // in the messages; none: no message at all
    };
    const Case cases[] = {
        {"the bare MP3 stream needs none of them",
         {"--no-tags"},
         {"libavutil.so.57", "libavcodec.so.59", "libavformat.so.59", "libswresample.so.4",
          "libavfilter.so.8", "libaubio.so.5"},
         {"libswscale.so.6", "libfontconfig.so.1", "libfreetype.so.6"},
         "cd-intro.mp3",
         {}},
        {"an MP3 with its tag decodes itself for its loudness, nothing more",
         {},
         {"libavfilter.so.8", "libaubio.so.5"},
         {"libswscale.so.6"},
         "cd-intro.mp3",
         {}},
        {"Ogg Vorbis fails",
         {"--format", "vorbis"},
         {"libavcodec.so.59"},
         {},
         nullptr,
         {"libavcodec.so.59: file too short"}},
        {"the video costs only itself",
         {"--video", "wide"},
         {},
         {"libavfilter.so.8"},
         "cd-intro.mp3",
         {"cd-intro.mp4", "libavfilter.so.8", "av_buffersink_get_frame"}},
        {"the chorus search cuts without the analysis",
         {"--start", "chorus"},
         {},
         {"libaubio.so.5"},
         "cd-intro.mp3",
         {"libaubio.so.5", "new_aubio_fft"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path libraries = dir_ / "libraries";
        const fs::path out = dir_ / "out";
        fs::create_directories(libraries);
        for (const std::string& name : c.notLibraries)
            std::ofstream(libraries / name) << "not a library\n";
        for (const std::string& name : c.noFunctions)
            fs::copy_file(VOZODAZ_NO_FUNCTIONS, libraries / name);
        std::vector<std::string> args = {"LD_LIBRARY_PATH=" + libraries.string(),
                                         VOZODAZ_CLI,
                                         "--image",
                                         cue,
                                         "--folder",
                                         out.string(),
                                         "--length",
                                         "2"};
        args.insert(args.end(), c.job.begin(), c.job.end());
        const auto r = RunCommand("/usr/bin/env", args);
        EXPECT_EQ(r.status == 0, c.made != nullptr) << r.err;
        if (c.made != nullptr) {
            EXPECT_EQ(r.out, (out / c.made).string() + "\n");
        }
        // Without --quiet, which would keep the warnings back; the progress goes to stderr too.
        if (c.said.empty()) {
            EXPECT_EQ(r.err.find("vozodaz-cli:"), std::string::npos) << r.err;
        }
        for (const std::string& text : c.said)
            EXPECT_NE(r.err.find(text), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(out / "cd-intro.mp4"));
        fs::remove_all(out);
        fs::remove_all(libraries);
    }
}
