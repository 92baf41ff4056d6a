// vozodaz-cli as a user runs it: exit codes, the drive list, usage errors, Ctrl-C.

#include "cli/CliLanguage.h"
#include "platform/Translate.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/Mp3Decode.h"
#include "tests/support/RealMusicDisc.h"
#include "tests/support/RecordedAnswers.h"
#include "tests/support/ReferenceLoudness.h"
#include "tests/support/RunCommand.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <spawn.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>

namespace fs = std::filesystem;
extern char** environ;

namespace {

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace

class CliTest : public ::testing::Test {
  protected:
    void SetUp() override { ::unsetenv("VOZODAZ_DISC_IMAGES"); }

    std::string MakeDisc(const std::string& lengths) {
        const std::string cue = (dir_ / "disc.cue").string();
        const auto r = RunCommand(VOZODAZ_MAKE_TEST_DISC, {"--lengths", lengths, cue});
        EXPECT_EQ(r.status, 0) << r.err;
        return cue;
    }

    TTempDir tmp_{"cli"};
    const fs::path dir_ = tmp_.Path();
};

TEST_F(CliTest, ExitCodes) {
    const std::string cue = MakeDisc("2s,2s");
    const std::string out = (dir_ / "out").string();
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string inStderr;
    };
    const Case cases[] = {
        {{"--help"}, 0, ""},
        {{"--version"}, 0, ""},
        {{"--frobnicate"}, 2, "unknown argument"},
        {{"--offset", "101"}, 2, "--offset"},
        {{"--length", "-1"}, 2, "--length"},
        {{"--length", "ten"}, 2, "--length"},
        {{"--bitrate", "100"}, 2, "--bitrate"},
        {{"--bitrate", "128", "--vbr", "2"}, 2, "exclude"},
        {{"--length", "15", "--total", "40"}, 2, "--length and --total exclude each other"},
        {{"--vbr", "10"}, 2, "--vbr"},
        {{"--drive"}, 2, "needs a value"},
        {{"--name", ""}, 2, "--name is empty"},
        {{"--image", cue, "--drive", "7"}, 1, "no drive 7"},
        {{"--image", (dir_ / "missing.cue").string(), "--folder", out}, 1, "no such image file"},
        {{"--image", cue, "--folder", "/proc/vozodaz/out"}, 1, "/proc/vozodaz/out: "},
        {{"--image", cue, "--folder", cue + "/out"}, 1, "the file " + cue + " is in the way"},
        {{"--image", cue, "--offset", "5", "--folder", out},
         1,
         "No track is longer than the offset (5 s)"},
        {{"--image", cue, "--folder", out, "--cover", (dir_ / "missing.jpg").string()},
         1,
         "The cover " + (dir_ / "missing.jpg").string() + " cannot be used: No such file"},
        {{"--image", cue, "--folder", out, "--quiet"}, 0, ""},
    };
    for (const Case& c : cases) {
        const auto r = RunCommand(VOZODAZ_CLI, c.args);
        std::string line;
        for (const auto& a : c.args)
            line += a + " ";
        EXPECT_EQ(r.status, c.status) << line << "\n" << r.err;
        EXPECT_NE(r.err.find(c.inStderr), std::string::npos) << line << "\n" << r.err;
        if (c.status == 2) {
            // The reason and where help is, not the whole help.
            EXPECT_EQ(r.err.find("Usage:"), std::string::npos) << line;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << line << "\n" << r.err;
        }
    }
    EXPECT_TRUE(fs::exists(dir_ / "out" / "cd-intro.mp3"));
    EXPECT_EQ(RunCommand(VOZODAZ_CLI, {"--frobnicate"}).err,
              "vozodaz-cli: unknown argument '--frobnicate'\nTry 'vozodaz-cli --help'.\n");

    // A machine without drives, and no image: the list says so rather than nothing.
    const auto list = RunCommand(VOZODAZ_CLI, {"--list-drives"});
    EXPECT_EQ(list.status, 0);
    if (list.out.empty()) {
        EXPECT_EQ(list.err, "vozodaz-cli: no CD drive or disc image found\n");
    }
}

TEST_F(CliTest, ListsDrivesWithTheImagesLast) {
    const std::string cue = MakeDisc("2s");
    const std::string second = (dir_ / "second.cue").string();
    ASSERT_EQ(RunCommand(VOZODAZ_MAKE_TEST_DISC, {second}).status, 0);
    const std::string missing = (dir_ / "missing.cue").string();
    ::setenv("VOZODAZ_DISC_IMAGES", (cue + ":" + missing).c_str(), 1);
    const auto r = RunCommand(VOZODAZ_CLI, {"--image", second, "--list-drives"});
    ::unsetenv("VOZODAZ_DISC_IMAGES");
    ASSERT_EQ(r.status, 0) << r.err;
    // Real drives of the machine, if any, come first; each line says whether the drive can be
    // read, and why not.
    const size_t a = r.out.find("\tDisc image " + cue + "\tready\n");
    const size_t b = r.out.find("\tDisc image " + missing +
                                "\tunusable: the image cannot be used: no such image file\n");
    const size_t c = r.out.find("\tDisc image " + second + "\tready\n");
    ASSERT_NE(a, std::string::npos) << r.out;
    ASSERT_NE(b, std::string::npos) << r.out;
    ASSERT_NE(c, std::string::npos) << r.out;
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
}

// A disc image with CD-TEXT: the name from the disc, the cue sheet beside the MP3 naming it, a
// tagged file by default and the bare stream with --no-tags.
TEST_F(CliTest, FileOptionsOnAnImageWithCdText) {
    const std::string cue = (dir_ / "text.cue").string();
    ASSERT_EQ(
        RunCommand(VOZODAZ_MAKE_TEST_DISC, {"--lengths", "2s,2s", "--title", "Live: 1999",
                                            "--performer", "Band", "--track-title", "One", cue})
            .status,
        0);
    const fs::path out = dir_ / "out";
    const auto named = RunCommand(VOZODAZ_CLI, {"--image", cue, "--folder", out.string(),
                                                "--name-from-disc", "--cue", "--quiet"});
    ASSERT_EQ(named.status, 0) << named.err;
    const fs::path mp3 = out / "Band - Live_ 1999 (intro).mp3";
    EXPECT_EQ(named.out, mp3.string() + "\n");
    const std::string sheet = ReadText(out / "Band - Live_ 1999 (intro).cue");
    EXPECT_NE(sheet.find("FILE \"Band - Live_ 1999 (intro).mp3\" MP3\n"), std::string::npos);
    EXPECT_NE(sheet.find("  TRACK 02 AUDIO\n    TITLE \"Track 2\"\n    INDEX 01 00:02:00\n"),
              std::string::npos)
        << sheet;
    EXPECT_EQ(ReadText(mp3).substr(0, 3), "ID3");

    const auto bare =
        RunCommand(VOZODAZ_CLI, {"--image", cue, "--folder", out.string(), "--no-tags", "-q"});
    ASSERT_EQ(bare.status, 0) << bare.err;
    const std::string stream = ReadText(out / "cd-intro.mp3");
    ASSERT_GT(stream.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(stream[0]), 0xFF); // a frame, no tag and no Info frame
    EXPECT_EQ(stream.find("Info"), std::string::npos);
    EXPECT_FALSE(fs::exists(out / "cd-intro.cue"));
}

// --total: the intro lasts the total to the sample, as independent decoders hear it, however
// the tracks share it (a track too short for its share, overlapping joins, a plan with an own
// length); a disc too short for it gives all it has and says so; a total that leaves a segment
// under 3 s is refused before anything is made.
TEST_F(CliTest, ATotalLengthIsExactToTheSample) {
    const std::string cue = MakeDisc("25s,12s,30s");
    const fs::path out = dir_ / "out";
    struct Row {
        std::vector<std::string> args;
        int64_t frames;      // decoded
        std::string warning; // on stderr, if any
    };
    const Row rows[] = {
        {{"--total", "40"}, 40 * 44100, ""},
        {{"--total", "40", "--crossfade", "2000"}, 40 * 44100, ""},
        {{"--total", "30", "--crossfade", "1500", "--tracks", "1,3", "--at", "3=5+10"},
         30 * 44100,
         ""},
        {{"--total", "100", "--offset", "1"},
         64 * 44100,
         "warning: The disc's tracks are too short for the total of 100 s: the intro lasts 64.00 "
         "s\n"},
    };
    for (const Row& row : rows) {
        std::vector<std::string> args = {"--image", cue, "--folder", out.string()};
        args.insert(args.end(), row.args.begin(), row.args.end());
        std::string line;
        for (const auto& a : row.args)
            line += a + " ";
        SCOPED_TRACE(line);
        const auto r = RunCommand(VOZODAZ_CLI, args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("warning:") == std::string::npos, row.warning.empty()) << r.err;
        if (!row.warning.empty()) {
            EXPECT_NE(r.err.find(row.warning), std::string::npos) << r.err;
        }
        const TDecodedMp3 intro = DecodeMp3((out / "cd-intro.mp3").string());
        ASSERT_TRUE(intro.ok);
        EXPECT_EQ(static_cast<int64_t>(intro.Frames()), row.frames);
    }
    // The other formats, as FFmpeg's decoder gives them (Opus at its own 48 kHz).
    for (const auto& [format, file, frames] : {std::tuple{"flac", "cd-intro.flac", 40 * 44100},
                                               std::tuple{"opus", "cd-intro.opus", 40 * 48000}}) {
        SCOPED_TRACE(format);
        const auto r =
            RunCommand(VOZODAZ_CLI, {"--image", cue, "--folder", out.string(), "--format", format,
                                     "--total", "40", "--crossfade", "2000"});
        ASSERT_EQ(r.status, 0) << r.err;
        const auto decoded = RunCommand(
            "/usr/bin/ffmpeg", {"-v", "error", "-i", (out / file).string(), "-f", "s16le", "-"});
        ASSERT_EQ(decoded.status, 0) << decoded.err;
        EXPECT_EQ(static_cast<int64_t>(decoded.out.size() / 4), frames);
    }

    fs::remove_all(out);
    const auto refused = RunCommand(
        VOZODAZ_CLI, {"--image", cue, "--folder", out.string(), "--total", "5", "--tracks", "1-2"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("The total of 5 s is too short: divided among the tracks (2), each "
                               "would get 2.50 s, and a segment must last at least 3 s"),
              std::string::npos)
        << refused.err;
    EXPECT_FALSE(fs::exists(out / "cd-intro.mp3"));
}

// --lookup against a web service on the loopback address: the titles of a disc without CD-TEXT
// name the file and fill its cue sheet; a disc the service does not know gives the intro without
// them and a warning, in English outside a Russian locale.
TEST_F(CliTest, LookupFillsTheTitlesTheDiscLacks) {
    const std::string cue = MakeDisc("2s,2s,2s");
    // The release's cover too, from the same server.
    TLoopbackHttpServer server([](const TServedRequest& request, int index) {
        if (request.target.rfind("/release/", 0) == 0)
            return TServedAnswer{200, TestJpeg(500, 500)};
        if (index > 0)
            return TServedAnswer{404, "{\"error\":\"Not Found\"}"};
        return TServedAnswer{200, RecordedAnswer("release.json", AskedDiscId(request.target))};
    });
    ::setenv("VOZODAZ_MUSICBRAINZ_URL", server.Url().c_str(), 1);
    ::setenv("VOZODAZ_COVERART_URL", server.Url().c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (dir_ / "cache").c_str(), 1);
    const fs::path out = dir_ / "out";
    const auto found =
        RunCommand(VOZODAZ_CLI, {"--image", cue, "--folder", out.string(), "--length", "1",
                                 "--lookup", "--name-from-disc", "--cue"});
    ASSERT_EQ(found.status, 0) << found.err;
    const std::string name = "Ada Tone & The Sines - Songs of the Test Disc (intro)";
    EXPECT_EQ(found.out.substr(found.out.rfind('/') + 1), name + ".mp3\n");
    EXPECT_NE(ReadText(out / (name + ".cue"))
                  .find("  TRACK 02 AUDIO\n    TITLE \"Four Hundred Hertz\"\n"
                        "    PERFORMER \"The Sines\"\n"),
              std::string::npos);
    EXPECT_EQ(found.err.find("warning"), std::string::npos) << found.err;
    EXPECT_NE(ReadText(out / (name + ".mp3")).find(TestJpeg(500, 500)), std::string::npos);

    const std::string other = MakeDisc("3s,2s");
    const auto unknown = RunCommand(VOZODAZ_CLI, {"--image", other, "--folder", out.string(),
                                                  "--length", "1", "--lookup", "--name-from-disc"});
    ::unsetenv("VOZODAZ_MUSICBRAINZ_URL");
    ::unsetenv("VOZODAZ_COVERART_URL");
    ::unsetenv("XDG_CACHE_HOME");
    ASSERT_EQ(unknown.status, 0) << unknown.err;
    EXPECT_EQ(unknown.out.substr(unknown.out.rfind('/') + 1), "cd-intro.mp3\n");
    EXPECT_NE(
        unknown.err.find("vozodaz-cli: warning: MusicBrainz does not know the disc: no titles"),
        std::string::npos)
        << unknown.err;
    EXPECT_EQ(unknown.err.find("Cover"), std::string::npos) << unknown.err;
    EXPECT_EQ(server.Requests().size(), 3u);
}

// Ctrl-C, a closed terminal and a polite kill, during the capture and during the encoding, end
// the job as Cancel does: status 128 + the signal, nothing of the job's left in the folder, and
// the earlier intro of that name as it was.
TEST_F(CliTest, SignalsCancelAndCleanUp) {
    const std::string cue = MakeDisc("100s,100s,100s,100s");
    struct Case {
        int signal;
        const char* stage;
    };
    const Case cases[] = {{SIGINT, "Capturing track 2"},  {SIGINT, "Encoding 10%"},
                          {SIGTERM, "Capturing track 2"}, {SIGTERM, "Encoding 10%"},
                          {SIGHUP, "Capturing track 2"},  {SIGHUP, "Encoding 10%"}};
    for (const Case& c : cases) {
        const std::string stage = c.stage;
        SCOPED_TRACE(stage + " " + std::to_string(c.signal));
        const std::string out = (dir_ / "out").string();
        fs::create_directories(out);
        { std::ofstream(fs::path(out) / "cd-intro.mp3") << "the earlier intro"; }
        int errPipe[2];
        ASSERT_EQ(::pipe(errPipe), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, errPipe[0]);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> args = {VOZODAZ_CLI, "--image",  cue,  "--folder",
                                         out,         "--length", "100"};
        std::vector<char*> argv;
        for (auto& s : args)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        ASSERT_EQ(::posix_spawn(&pid, VOZODAZ_CLI, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(errPipe[1]);
        std::string err;
        char buf[256];
        ssize_t n;
        while (err.find(stage) == std::string::npos &&
               (n = ::read(errPipe[0], buf, sizeof buf)) > 0)
            err.append(buf, static_cast<size_t>(n));
        ::kill(pid, c.signal);
        while ((n = ::read(errPipe[0], buf, sizeof buf)) > 0)
            err.append(buf, static_cast<size_t>(n));
        ::close(errPipe[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << err;
        EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal) << err;
        EXPECT_EQ(err.find("Encoding 100%"), std::string::npos) << err;
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(out))
            left.push_back(e.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"cd-intro.mp3"});
        std::ifstream in(fs::path(out) / "cd-intro.mp3");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the earlier intro");
        fs::remove_all(out);
    }
}

// On a terminal the capture's bar is drawn in place; a Ctrl-C leaves it where the cancel found it
// (never a full bar) and says that nothing was written.
TEST_F(CliTest, OnATerminalACancelLeavesTheBarWhereItWas) {
    const std::string cue = MakeDisc("100s,100s,100s,100s");
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string terminal = ::ptsname(master);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, terminal.c_str(), O_RDWR | O_NOCTTY,
                                     0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, master);
    std::vector<std::string> args = {
        VOZODAZ_CLI, "--image", cue, "--folder", (dir_ / "out").string(), "--length", "100"};
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, VOZODAZ_CLI, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    std::string err;
    char buf[256];
    ssize_t n = 0;
    while (err.find("track 2/4") == std::string::npos && (n = ::read(master, buf, sizeof buf)) > 0)
        err.append(buf, static_cast<size_t>(n));
    ::kill(pid, SIGINT);
    // The terminal reports the end of its other side as an error.
    while ((n = ::read(master, buf, sizeof buf)) > 0)
        err.append(buf, static_cast<size_t>(n));
    ::close(master);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << err;
    EXPECT_EQ(WEXITSTATUS(status), 130) << err;
    const size_t cancelled = err.find("vozodaz-cli: cancelled; nothing was written");
    ASSERT_NE(cancelled, std::string::npos) << err;
    const std::string bars = err.substr(0, cancelled);
    EXPECT_NE(bars.find("\rCapture [#"), std::string::npos) << bars;
    EXPECT_EQ(bars.find("[" + std::string(30, '#') + "]"), std::string::npos) << bars;
    EXPECT_EQ(bars.find("Encode"), std::string::npos) << bars;
}

// Under a file size limit (ulimit -f) the job ends as on a full disk: the write error naming the
// file and the reason, status 1, and nothing of the job's left beside the earlier intro. So it
// does when the limit falls while the cover goes into the finished intro, in every format.
TEST_F(CliTest, AFileSizeLimitIsAWriteError) {
    const std::string cue = MakeDisc("5s,5s");
    const fs::path out = dir_ / "out";
    fs::create_directories(out);
    std::string picture = TestPng(64, 64);
    picture.resize(3 << 20, 'p');
    const fs::path cover = dir_ / "cover.png";
    { std::ofstream(cover, std::ios::binary) << picture; }
    // The limit is per file: the WAV of the two tracks fits below it, the intro with its cover
    // does not.
    const uint64_t withCover = 44 + 10 * 176400 + (1 << 20);
    const struct {
        const char* format;
        uint64_t limit;
        const char* failing; // the file the error names
    } cases[] = {
        {"mp3", 300000, "cd-intro.wav"},      {"mp3", withCover, "cd-intro.mp3"},
        {"opus", withCover, "cd-intro.opus"}, {"aac", withCover, "cd-intro.m4a"},
        {"flac", withCover, "cd-intro.flac"}, {"vorbis", withCover, "cd-intro.ogg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.failing);
        const fs::path intro = out / (c.limit == withCover ? c.failing : "cd-intro.mp3");
        { std::ofstream(intro) << "the earlier intro"; }
        std::vector<std::string> args = {"--image", cue,        "--folder", out.string(),
                                         "--quiet", "--format", c.format};
        if (c.limit == withCover)
            args.insert(args.end(), {"--cover", cover.string()});
        const auto r = RunCommand(VOZODAZ_CLI, args, c.limit);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.err,
                  "vozodaz-cli: Cannot write " + (out / c.failing).string() + ": File too large\n");
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(out))
            left.push_back(e.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{intro.filename().string()});
        EXPECT_EQ(ReadText(intro), "the earlier intro");
        fs::remove(intro);
    }
}

// On real music, the .m4a carries the ReplayGain the lossless FLAC of the same intro carries (as
// iTunes freeform items, which ffprobe reads), within 0.1 dB of libebur128's measure of each
// decoded file.
TEST_F(CliTest, TheM4aCarriesTheReplayGainOfWhatItDecodesToOnRealMusic) {
    std::string why;
    const auto cue = RealMusicDisc(4, 10, why, 20);
    if (!cue)
        GTEST_SKIP() << why;
    const fs::path out = dir_ / "out";
    fs::create_directories(out);
    std::vector<std::string> gains;
    for (const auto& [format, extension] : {std::pair{"aac", ".m4a"}, std::pair{"flac", ".flac"}}) {
        SCOPED_TRACE(format);
        const auto made =
            RunCommand(VOZODAZ_CLI, {"--image", cue->string(), "--folder", out.string(), "--format",
                                     format, "--length", "10", "--bitrate", "192", "--quiet"});
        ASSERT_EQ(made.status, 0) << made.err;
        const std::string file = (out / (std::string("cd-intro") + extension)).string();
        const auto probe =
            RunCommand("/usr/bin/ffprobe", {"-v", "error", "-show_entries",
                                            "format_tags=replaygain_track_gain:stream_tags="
                                            "replaygain_track_gain",
                                            "-of", "default=nw=1:nk=1", file});
        ASSERT_EQ(probe.status, 0) << probe.err;
        ASSERT_FALSE(probe.out.empty()) << "no ReplayGain";
        gains.push_back(probe.out);
        const auto decoded =
            RunCommand("/usr/bin/ffmpeg",
                       {"-v", "error", "-i", file, "-f", "s16le", "-ac", "2", "-ar", "44100", "-"});
        ASSERT_EQ(decoded.status, 0) << decoded.err;
        const std::span<const int16_t> samples(reinterpret_cast<const int16_t*>(decoded.out.data()),
                                               decoded.out.size() / 2);
        EXPECT_NEAR(std::stod(probe.out), -18 - ReferenceLoudness(samples).integratedLufs, 0.1)
            << probe.out;
    }
    // Each carries the gain of what it decodes to: the AAC's low-pass makes it a little quieter
    // than the FLAC, which decodes to the captured samples.
    ASSERT_EQ(gains.size(), 2u);
    EXPECT_NEAR(std::stod(gains[0]), std::stod(gains[1]), 0.3);
}

TEST_F(CliTest, SpeaksRussianInARussianLocaleAndEnglishElsewhere) {
    const std::string cue = MakeDisc("2s");
    const struct {
        const char* lang;
        const char* inStderr;
    } cases[] = {
        {"en_US.UTF-8", "there is no drive 7 (1 found; see --list-drives)"},
        {"C", "there is no drive 7 (1 found; see --list-drives)"},
        {"ru_RU.UTF-8", "нет привода 7 (найдено: 1; см. --list-drives)"},
    };
    const char* oldLang = std::getenv("LANG");
    const std::string savedLang = oldLang ? oldLang : "";
    for (const auto& c : cases) {
        ::setenv("LANG", c.lang, 1);
        ::unsetenv("LC_ALL");
        ::unsetenv("LC_MESSAGES");
        const auto r = RunCommand(VOZODAZ_CLI, {"--image", cue, "--drive", "7"});
        EXPECT_EQ(r.status, 1) << c.lang;
        EXPECT_NE(r.err.find(c.inStderr), std::string::npos) << c.lang << "\n" << r.err;
    }
    // A warning of the job: the word "warning" and the text in the locale's language.
    const struct {
        const char* lang;
        const char* warning;
    } warnings[] = {
        {"en_US.UTF-8",
         "vozodaz-cli: warning: Track 1 is shorter than the segment: 2 s of 5 taken\n"},
        {"ru_RU.UTF-8", "vozodaz-cli: предупреждение: Дорожка 1 короче отрезка: взято 2 с из 5\n"},
    };
    for (const auto& w : warnings) {
        ::setenv("LANG", w.lang, 1);
        const auto r = RunCommand(
            VOZODAZ_CLI, {"--image", cue, "--folder", (dir_ / "out").string(), "--length", "5"});
        EXPECT_EQ(r.status, 0) << w.lang << "\n" << r.err;
        EXPECT_NE(r.err.find(w.warning), std::string::npos) << w.lang << "\n" << r.err;
    }
    oldLang ? ::setenv("LANG", savedLang.c_str(), 1) : ::unsetenv("LANG");

    // The job's texts, written in Russian, come out in English outside a Russian locale.
    SetCliLanguage("en");
    EXPECT_EQ(Translate("IntroJob", "Ожидание"), "Waiting");
    // The lookup's reasons too, which go inside the job's warnings.
    EXPECT_EQ(FormatText(Translate("TitleLookup", "ответ — не JSON (ошибка в байте %1)"), {"7"}),
              "the answer is not valid JSON (at byte 7)");
    EXPECT_EQ(Translate("vozodaz-cli", "cannot create the folder %1: %2"),
              "cannot create the folder %1: %2");
    SetCliLanguage("ru");
    EXPECT_EQ(Translate("IntroJob", "Ожидание"), "Ожидание");
    EXPECT_EQ(Translate("vozodaz-cli", "cannot create the folder %1: %2"),
              "не удаётся создать папку %1: %2");
    SetTranslator({});
}
