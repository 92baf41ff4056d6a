// The whole program on a CD drive: vozodaz-cli reads the emulated drive (tests/emulated-drive,
// preloaded) through libcdio's Linux driver, libcdio-paranoia and its own device code, unmodified.
// The drive plays the disc make-test-disc writes; its faults are set by option or, during the
// job, through the control file.

#include "tests/support/Mp3Decode.h"
#include "tests/support/RealMusicDisc.h"
#include "tests/support/RunCommand.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <spawn.h>
#include <map>
#include <optional>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Whether the drive's log shows a read from a sector in [first, end).
bool ReadIn(const fs::path& log, int first, int end) {
    std::istringstream lines(ReadText(log));
    std::string device, what;
    int at = 0, count = 0;
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        if (words >> device >> what >> at >> count && what == "read" && at >= first && at < end) {
            return true;
        }
    }
    return false;
}

// What the drive's log shows read: reads, and sectors read more than once.
std::pair<int, int> SectorsRead(const fs::path& log) {
    std::istringstream lines(ReadText(log));
    std::map<int, int> reads;
    int commands = 0;
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string device, what;
        int at = 0, count = 0;
        if (words >> device >> what >> at >> count && what == "read") {
            ++commands;
            for (int s = at; s < at + count; ++s) {
                ++reads[s];
            }
        }
    }
    int again = 0;
    for (const auto& [sector, times] : reads) {
        again += times > 1;
    }
    return {commands, again};
}

} // namespace

class EmulatedDriveTest : public ::testing::Test {
  protected:
    // 5 s, 4 s and 6 s tracks: track 2 starts at sector 375, track 3 at 675.
    void SetUp() override {
        ::unsetenv("VOZODAZ_DISC_IMAGES");
        const auto r =
            RunCommand(VOZODAZ_MAKE_TEST_DISC, {"--lengths", "5s,4s,6s", "--title", "Emulated",
                                                "--performer", "The Testers", cue_.string()});
        ASSERT_EQ(r.status, 0) << r.err;
    }

    // vozodaz-cli with the drive /dev/sr0 holding the test disc, with options; its log and
    // control file in the test's folder.
    // With bound (seconds), the program is killed after that long (status 128 + SIGKILL).
    // With wrapper, that command runs the program (its arguments follow the wrapper's).
    TCommandResult OnDrive(const std::string& options, const std::vector<std::string>& args,
                           const fs::path& disc = {}, int bound = 0,
                           const std::vector<std::string>& wrapper = {}) {
        const std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
        const std::string drives = "/dev/sr0=" + (disc.empty() ? cue_ : disc).string() +
                                   ",spinup=20,seek=10," + options + moreDrives_;
        ::setenv("VOZODAZ_EMULATED_DRIVES", drives.c_str(), 1);
        ::setenv("VOZODAZ_EMULATED_DRIVE_LOG", log_.c_str(), 1);
        ::setenv("VOZODAZ_EMULATED_DRIVE_CONTROL", control_.c_str(), 1);
        ::setenv("LD_PRELOAD", VOZODAZ_EMULATED_DRIVE, 1);
        // The sanitizers' runtime is not the first library when the drive is preloaded.
        ::setenv("ASAN_OPTIONS", (asan + ":verify_asan_link_order=0").c_str(), 1);
        std::vector<std::string> bounded = {"-s", "KILL", std::to_string(bound), VOZODAZ_CLI};
        bounded.insert(bounded.end(), args.begin(), args.end());
        std::vector<std::string> wrapped(wrapper.begin() + (wrapper.empty() ? 0 : 1),
                                         wrapper.end());
        wrapped.push_back(VOZODAZ_CLI);
        wrapped.insert(wrapped.end(), args.begin(), args.end());
        auto r = bound > 0         ? RunCommand("/usr/bin/timeout", bounded)
                 : wrapper.empty() ? RunCommand(VOZODAZ_CLI, args)
                                   : RunCommand(wrapper.front(), wrapped);
        ::unsetenv("LD_PRELOAD");
        ::unsetenv("VOZODAZ_EMULATED_DRIVES");
        ::setenv("ASAN_OPTIONS", asan.c_str(), 1);
        return r;
    }

    std::vector<std::string> Job(const fs::path& folder) const {
        return {"--folder", folder.string(), "--length", "2", "--quiet"};
    }

    // The intro made from the image itself, without a drive.
    fs::path FromImage(const fs::path& disc = {}, const std::vector<std::string>& extra = {}) {
        const fs::path folder = dir_ / "image";
        fs::remove_all(folder);
        auto args = Job(folder);
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.begin(), {"--image", (disc.empty() ? cue_ : disc).string()});
        const auto r = RunCommand(VOZODAZ_CLI, args);
        EXPECT_EQ(r.status, 0) << r.err;
        return folder / "cd-intro.mp3";
    }

    TTempDir tmp_{"emulated-drive"};
    const fs::path dir_ = tmp_.Path();
    // Drives after /dev/sr0: ";DEVICE=IMAGE.cue,options..." each.
    std::string moreDrives_;
    const fs::path cue_ = dir_ / "disc.cue";
    const fs::path log_ = dir_ / "drive.log";
    const fs::path control_ = dir_ / "control";
};

// What the drive gives, read as a drive is read, is the disc: the same MP3 (CD-TEXT tag
// included) as from the image, also when the reads land a few samples off and have to be put
// right: on a disc of pure tones, whose overlaps fit several places that give the same audio, and
// on one with a noise floor, whose reads are placed by the sector each shares with the one before;
// neither is read again.
TEST_F(EmulatedDriveTest, ReadsTheDiscBitExact) {
    const fs::path hiss = dir_ / "hiss.cue";
    const auto made = RunCommand(VOZODAZ_MAKE_TEST_DISC,
                                 {"--lengths", "5s,4s,6s", "--hiss", "40", hiss.string()});
    ASSERT_EQ(made.status, 0) << made.err;
    struct Case {
        fs::path disc;
        const char* options;
        bool overlapped; // read once, but for the sector each read shares with the one before
    };
    const Case cases[] = {
        {cue_, "speed=50", false},
        {cue_, "speed=50,jitter=6", false},
        {hiss, "speed=50", true},
        {hiss, "speed=50,jitter=6", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disc.filename().string() + " " + c.options);
        const std::string expected = ReadText(FromImage(c.disc));
        ASSERT_FALSE(expected.empty());
        const fs::path folder = dir_ / "drive";
        fs::remove_all(folder);
        fs::remove(log_);
        const auto r = OnDrive(c.options, Job(folder), c.disc);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, (folder / "cd-intro.mp3").string() + "\n");
        EXPECT_TRUE(ReadText(folder / "cd-intro.mp3") == expected);
        const auto [reads, again] = SectorsRead(log_);
        EXPECT_GT(reads, 0);
        // A read shares a sector with the one before, or two when that one landed early and
        // fell short of its last sector; verifying would read every sector twice.
        if (c.overlapped) {
            EXPECT_LE(again, 2 * reads);
        }
    }
}

// Sectors that stay unreadable are skipped with a warning naming track, time and length; the
// audio before them is exact. Sectors that give in after two failed reads lose nothing.
TEST_F(EmulatedDriveTest, ScratchIsSkippedWithAWarning) {
    const TDecodedMp3 expected = DecodeMp3(FromImage().string());
    ASSERT_TRUE(expected.ok);
    struct Case {
        const char* options;
        const char* warning; // empty: none, and the MP3 is the image's
    };
    const Case cases[] = {
        // Sectors 25-45 of track 2: 21 sectors of 1/75 s.
        {"speed=100,scratch=400-420", "warning: Track 2, 0:00: unreadable, 280 ms skipped\n"},
        {"speed=100,scratch=400-420x2", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const fs::path folder = dir_ / "drive";
        fs::remove_all(folder);
        auto args = Job(folder);
        args.pop_back(); // warnings show without --quiet
        const auto r = OnDrive(c.options, args);
        ASSERT_EQ(r.status, 0) << r.err;
        const TDecodedMp3 got = DecodeMp3((folder / "cd-intro.mp3").string());
        ASSERT_TRUE(got.ok);
        ASSERT_EQ(got.samples.size(), expected.samples.size());
        if (*c.warning == 0) {
            EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
            EXPECT_TRUE(got.samples == expected.samples);
            continue;
        }
        EXPECT_NE(r.err.find(c.warning), std::string::npos) << r.err;
        // All but the scratch (and the two MP3 frames on either side that hold some of it)
        // is exact.
        const long segment2 = 2 * expected.rate;
        const long from = (segment2 + 25 * 588 - 2 * 1152) * 2;
        const long to = (segment2 + 46 * 588 + 2 * 1152) * 2;
        EXPECT_TRUE(
            std::equal(got.samples.begin(), got.samples.begin() + from, expected.samples.begin()));
        EXPECT_TRUE(
            std::equal(got.samples.begin() + to, got.samples.end(), expected.samples.begin() + to));
        EXPECT_FALSE(std::equal(got.samples.begin() + from, got.samples.begin() + to,
                                expected.samples.begin() + from));
    }
}

// From a drive whose reads land a few samples off (jitter), the intro is the one made from the
// image: on real recordings as on a synthetic disc, with segments from a track's start to its end,
// from mid-track and from where the music asks. Where the audio cannot tell a read's place (a pure
// tone, the same every period), the intro is the image's or a warning names the track and the
// time. Every job is bounded: one that hangs is killed and fails the row.
TEST_F(EmulatedDriveTest, JitterGivesTheImagesIntroOrSaysWhere) {
    std::string why;
    const std::optional<fs::path> music = RealMusicDisc(14, 8, why);
    ASSERT_TRUE(music) << why;
    const fs::path hiss = dir_ / "hiss.cue";
    const auto made = RunCommand(VOZODAZ_MAKE_TEST_DISC,
                                 {"--lengths", "5s,4s,6s", "--hiss", "40", hiss.string()});
    ASSERT_EQ(made.status, 0) << made.err;
    struct Case {
        fs::path disc;
        int jitter;
        std::vector<std::string> job;
        bool exact; // else exact or warned
    };
    const Case cases[] = {
        {*music, 3, {"--length", "8"}, true},
        {*music, 6, {"--offset", "3", "--length", "4"}, true},
        {*music, 12, {"--start", "auto", "--length", "3"}, true},
        {*music, 12, {"--offset", "5", "--length", "3"}, true},
        {hiss, 6, {"--offset", "2", "--length", "6"}, true},
        {hiss, 12, {"--offset", "1", "--length", "2"}, true},
        {cue_, 6, {"--offset", "2", "--length", "2"}, false},
    };
    for (const Case& c : cases) {
        const std::string options = "speed=50,jitter=" + std::to_string(c.jitter);
        std::string job;
        for (const std::string& arg : c.job)
            job += " " + arg;
        SCOPED_TRACE(c.disc.filename().string() + " " + options + job);
        const std::string expected = ReadText(FromImage(c.disc, c.job));
        ASSERT_FALSE(expected.empty());
        const fs::path folder = dir_ / "drive";
        fs::remove_all(folder);
        fs::remove(log_);
        auto args = Job(folder);
        args.pop_back(); // warnings show without --quiet
        args.insert(args.end(), c.job.begin(), c.job.end());
        const auto r = OnDrive(options, args, c.disc, 300);
        ASSERT_EQ(r.status, 0) << r.err;
        const bool same = ReadText(folder / "cd-intro.mp3") == expected;
        const bool warned = r.err.find(": the place of the audio could not be made sure (the "
                                       "drive lands its reads off)") != std::string::npos;
        if (c.exact) {
            EXPECT_TRUE(same);
            EXPECT_FALSE(warned) << r.err;
        } else {
            EXPECT_TRUE(same || warned) << r.err;
        }
        const auto [reads, again] = SectorsRead(log_);
        std::cout << "jitter figures: " << c.disc.filename().string() << " " << options << job
                  << ": " << reads << " reads, " << again << " sectors read more than once"
                  << (same ? "" : ", differs") << (warned ? ", warned" : "") << "\n";
    }
}

// A sector that never reads is skipped with a warning wherever it lies (the disc's first sector, a
// track's first), and the job goes on; a track that reads nowhere ends the job with the reason.
// No job hangs: each is killed after a bound, which fails the row.
TEST_F(EmulatedDriveTest, UnreadableSectorsAnywhereEndTheJobWithinABound) {
    struct Case {
        const char* options;
        int status;
        const char* message;
    };
    const TDecodedMp3 expected = DecodeMp3(FromImage().string());
    ASSERT_TRUE(expected.ok);
    const Case cases[] = {
        {"speed=100,scratch=0-0", 0, "warning: Track 1, 0:00: unreadable, 13 ms skipped\n"},
        {"speed=100,scratch=375-375", 0, "warning: Track 2, 0:00: unreadable, 13 ms skipped\n"},
        // Past the skipped sector, nothing placed is left to match on: on a drive that lands off,
        // the audio from there on is named as not sure.
        {"speed=100,jitter=6,scratch=375-375", 0,
         "warning: Track 2, 0:00: unreadable, 13 ms skipped\nvozodaz-cli: warning: Track 2, 0:00: "
         "the place of the audio could not be made sure (the drive lands its reads off); it may "
         "be a few samples off\n"},
        {"speed=100,scratch=375-674", 1,
         "vozodaz-cli: Read error in track 2 at 0:00 (drive VOZODAZ EMULATED CD-ROM 1.0 "
         "(/dev/sr0)): the disc does not read here: 64 reads in a row failed\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const fs::path folder = dir_ / "drive";
        fs::remove_all(folder);
        auto args = Job(folder);
        args.pop_back(); // warnings show without --quiet
        const auto r = OnDrive(c.options, args, {}, 120);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        if (c.status == 0) {
            const TDecodedMp3 got = DecodeMp3((folder / "cd-intro.mp3").string());
            ASSERT_TRUE(got.ok);
            EXPECT_EQ(got.Frames(), expected.Frames());
        }
    }
}

// A drive whose tray opens, whose disc is taken out or which is pulled out while it is read ends
// the job with an error that names the drive, the track, the time and why; the earlier intro of
// that name stays, and no temporary file is left.
TEST_F(EmulatedDriveTest, DriveGoneMidCaptureFailsTheJob) {
    struct Case {
        const char* command;
        const char* cause;
    };
    const Case cases[] = {
        {"tray open", "the tray is open"},
        {"disc", "no disc in the drive"},
        {"unplug", "the device /dev/sr0 is gone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const fs::path folder = dir_ / "drive";
        fs::remove_all(folder);
        fs::create_directories(folder);
        std::ofstream(folder / "cd-intro.mp3") << "earlier intro";
        std::ofstream(control_, std::ios::trunc).close();
        fs::remove(log_);
        TCommandResult r;
        std::thread job([&] { r = OnDrive("speed=4", Job(folder)); });
        // Once track 2 is being read (past the sectors paranoia reads of every track when it
        // starts).
        for (int i = 0; i < 3000 && !ReadIn(log_, 400, 675); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::ofstream(control_, std::ios::app) << c.command << "\n";
        job.join();
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("vozodaz-cli: Read error in track 2 at 0:0"), std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find(std::string(" (drive VOZODAZ EMULATED CD-ROM 1.0 (/dev/sr0)): ") +
                             c.cause + "\n"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(ReadText(folder / "cd-intro.mp3"), "earlier intro");
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    }
}

// Another disc put in while the job reads, reported by the drive at once (no spin-up to see the
// drive without a disc in between), ends the job: the intro would mix two discs under the first
// one's titles. The earlier intro stays, and no temporary file is left.
TEST_F(EmulatedDriveTest, AnotherDiscMidCaptureFailsTheJob) {
    const fs::path other = dir_ / "other.cue";
    const auto made = RunCommand(VOZODAZ_MAKE_TEST_DISC, {"--lengths", "3s,3s,3s,3s,3s", "--title",
                                                          "Other", other.string()});
    ASSERT_EQ(made.status, 0) << made.err;
    const fs::path folder = dir_ / "drive";
    fs::create_directories(folder);
    std::ofstream(folder / "cd-intro.mp3") << "earlier intro";
    std::ofstream(control_, std::ios::trunc).close();
    fs::remove(log_);
    TCommandResult r;
    std::thread job([&] { r = OnDrive("speed=4,spinup=0", Job(folder)); });
    for (int i = 0; i < 3000 && !ReadIn(log_, 400, 675); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ofstream(control_, std::ios::app) << "disc " << other.string() << "\n";
    job.join();
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("vozodaz-cli: Another disc is in drive VOZODAZ EMULATED CD-ROM 1.0 "
                         "(/dev/sr0): the capture was stopped\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(ReadText(folder / "cd-intro.mp3"), "earlier intro");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

// The second of two drives that both hold audio discs is read as the first is: the intro of real
// music in /dev/sr1 is the one its image gives.
TEST_F(EmulatedDriveTest, TheSecondOfTwoDrivesIsRead) {
    std::string why;
    const std::optional<fs::path> music = RealMusicDisc(3, 6, why);
    if (!music) {
        GTEST_SKIP() << why;
    }
    const std::string expected = ReadText(FromImage(*music));
    ASSERT_FALSE(expected.empty());
    moreDrives_ = ";/dev/sr1=" + music->string() + ",spinup=20,seek=10,speed=50";
    const fs::path folder = dir_ / "drive";
    auto args = Job(folder);
    args.insert(args.end(), {"--drive", "1"});
    const auto r = OnDrive("speed=50", args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(ReadText(folder / "cd-intro.mp3") == expected);
    const auto listed = OnDrive("speed=50", {"--list-drives"});
    EXPECT_NE(listed.out.find("1\tVOZODAZ EMULATED CD-ROM 1.0 (/dev/sr1)\tready\n"),
              std::string::npos)
        << listed.out;
}

// The time in the error is where the intro's audio stops, not where the track's reading began:
// the tray opens 5 s into the 6 s of track 3 that the job takes.
TEST_F(EmulatedDriveTest, ReadErrorSaysWhereTheAudioStops) {
    const fs::path folder = dir_ / "drive";
    std::ofstream(control_, std::ios::trunc).close();
    fs::remove(log_);
    TCommandResult r;
    std::thread job([&] {
        r = OnDrive("speed=4", {"--folder", folder.string(), "--length", "6", "--quiet"});
    });
    for (int i = 0; i < 3000 && !ReadIn(log_, 1050, 1125); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ofstream(control_, std::ios::app) << "tray open\n";
    job.join();
    EXPECT_EQ(r.status, 1) << r.err;
    const size_t at = r.err.find("Read error in track 3 at 0:0");
    ASSERT_NE(at, std::string::npos) << r.err;
    EXPECT_NE(r.err.substr(at, 32), "Read error in track 3 at 0:00 (") << r.err;
}

// --list-drives finds the drive through the program's own enumeration and tells why a drive
// cannot be read. Finding the drives asks no device: a drive whose first request hangs for 20 s
// is listed at once, as not having answered yet.
TEST_F(EmulatedDriveTest, ListsTheDriveAndItsState) {
    struct Case {
        const char* options;
        const char* line;
    };
    const Case cases[] = {
        {"speed=50", "0\tVOZODAZ EMULATED CD-ROM 1.0 (/dev/sr0)\tready\n"},
        {"access=denied", "0\tVOZODAZ EMULATED CD-ROM 1.0 (/dev/sr0)\tno permission: no "
                          "permission to open /dev/sr0: add yourself to the cdrom group"},
        {"kind=notcd",
         "0\tVOZODAZ EMULATED CD-ROM 1.0 (/dev/sr0)\tunusable: /dev/sr0 is not a CD drive\n"},
        {"hang=20000", "0\tVOZODAZ EMULATED CD-ROM 1.0 (/dev/sr0)\tnot ready: the drive has not "
                       "answered its first request yet\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const auto start = std::chrono::steady_clock::now();
        const auto r = OnDrive(c.options, {"--list-drives"});
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
        std::cout << "start-up figures: --list-drives, drive " << c.options << ": " << ms
                  << " ms\n";
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.rfind(c.line, 0), 0u) << r.out;
        // The listing waits a second for the drives to answer: far below the drive's 20 s.
        EXPECT_LT(ms, 5000);
    }
}

// --eject opens the drive's tray after the intro.
TEST_F(EmulatedDriveTest, EjectsAfterTheIntro) {
    auto args = Job(dir_ / "drive");
    args.push_back("--eject");
    const auto r = OnDrive("speed=50", args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(ReadText(log_).find("/dev/sr0 eject\n"), std::string::npos) << ReadText(log_);
    EXPECT_EQ(r.err, "");
}

// A drive that stops answering for 20 s: Ctrl-C still ends the program at once, whatever it waits
// for (the drive's first answer before a job or a listing, a read, the tray after the intro), as
// cancelled: status 130 and what was left said. Before the intro is made, the earlier one stays
// and nothing else is left; once it is made, it stays, the tray stays closed and the MP3 is still
// named on stdout. The drive's thread is left to finish its request on its own.
TEST_F(EmulatedDriveTest, CtrlCEndsEveryWaitOnAHungDrive) {
    enum class Moment {
        FirstRequest, // hang=20000: the drive's first request hangs
        MidCapture,   // once track 2 is read
        BeforeEject,  // once the intro is being encoded
    };
    struct Case {
        const char* what;
        std::string options;
        std::vector<std::string> args; // after the program's name
        Moment moment;
        std::string message; // stderr holds this line
        bool made;           // the intro was made
    };
    const fs::path folder = dir_ / "drive";
    const std::string mp3 = (folder / "cd-intro.mp3").string();
    const std::vector<std::string> job = {"--folder", folder.string(), "--length", "2"};
    const std::vector<std::string> ejecting = {"--folder", folder.string(), "--length", "4",
                                               "--eject"};
    const Case cases[] = {
        {"the job's start", "hang=20000", job, Moment::FirstRequest,
         "vozodaz-cli: cancelled; nothing was written\n", false},
        {"--list-drives",
         "hang=20000",
         {"--list-drives"},
         Moment::FirstRequest,
         "vozodaz-cli: cancelled\n",
         false},
        {"mid-capture", "speed=4", job, Moment::MidCapture,
         "vozodaz-cli: cancelled; nothing was written, " + mp3 + " is as it was\n", false},
        {"--eject", "speed=50", ejecting, Moment::BeforeEject,
         "vozodaz-cli: cancelled; " + mp3 + " was made, but the tray was not opened\n", true},
    };
    const std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder);
        fs::create_directories(folder);
        std::ofstream(folder / "cd-intro.mp3") << "earlier intro";
        std::ofstream(control_, std::ios::trunc).close();
        fs::remove(log_);
        const std::string drives = "/dev/sr0=" + cue_.string() + ",spinup=20,seek=10," + c.options;
        ::setenv("VOZODAZ_EMULATED_DRIVES", drives.c_str(), 1);
        ::setenv("VOZODAZ_EMULATED_DRIVE_LOG", log_.c_str(), 1);
        ::setenv("VOZODAZ_EMULATED_DRIVE_CONTROL", control_.c_str(), 1);
        ::setenv("LD_PRELOAD", VOZODAZ_EMULATED_DRIVE, 1);
        ::setenv("ASAN_OPTIONS", (asan + ":verify_asan_link_order=0").c_str(), 1);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (dir_ / "out").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (dir_ / "err").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<std::string> args = {VOZODAZ_CLI};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        const int spawned =
            ::posix_spawn(&pid, VOZODAZ_CLI, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::unsetenv("LD_PRELOAD");
        ::unsetenv("VOZODAZ_EMULATED_DRIVES");
        ::setenv("ASAN_OPTIONS", asan.c_str(), 1);
        ASSERT_EQ(spawned, 0);
        // Waits up to 30 s for done(), looking every 2 ms.
        const auto waitFor = [](const std::function<bool()>& done) {
            for (int i = 0; i < 15000 && !done(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        };
        const auto hung = [&] {
            return ReadText(log_).find("/dev/sr0 hang ") != std::string::npos;
        };
        switch (c.moment) {
        case Moment::FirstRequest:
            // The drive's thread is stuck in its first request, and the program waits for it.
            waitFor(hung);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            break;
        case Moment::MidCapture:
            waitFor([&] { return ReadIn(log_, 400, 675); });
            std::ofstream(control_, std::ios::app) << "hang 20000\n";
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            break;
        case Moment::BeforeEject:
            // Held still while the hang is set, so that the drive is sure to hang before the
            // tray is asked to open; then once the intro is in place, the eject waits.
            // (The MP3 is encoded while the tracks are read: its end comes after the capture's.)
            waitFor(
                [&] { return ReadText(dir_ / "err").find("Encoding 100%") != std::string::npos; });
            ::kill(pid, SIGSTOP);
            std::ofstream(control_, std::ios::app) << "hang 20000\n";
            ::kill(pid, SIGCONT);
            waitFor([&] { return hung() && ReadText(mp3) != "earlier intro"; });
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            break;
        }
        const auto interrupted = std::chrono::steady_clock::now();
        ::kill(pid, SIGINT);
        int status = 0;
        ::waitpid(pid, &status, 0);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - interrupted)
                            .count();
        std::cout << "hang figures: from Ctrl-C to the end of vozodaz-cli on the hung drive, "
                  << c.what << ": " << ms << " ms\n";
        const std::string err = ReadText(dir_ / "err");
        ASSERT_TRUE(WIFEXITED(status)) << err;
        EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT) << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_EQ(err.find("no disc"), std::string::npos) << err;
        EXPECT_EQ(err.find("did not open"), std::string::npos) << err;
        // Far below the drive's 20 s: nothing waited for it.
        EXPECT_LT(ms, 3000);
        EXPECT_EQ(ReadText(log_).find("/dev/sr0 eject"), std::string::npos);
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
        if (c.made) {
            EXPECT_EQ(ReadText(dir_ / "out"), mp3 + "\n");
            EXPECT_TRUE(DecodeMp3(mp3).ok);
        } else {
            EXPECT_EQ(ReadText(mp3), "earlier intro");
        }
    }
}

// A stack of three discs through the drive with --each-disc, the drive's control file putting
// the next one in after each eject: one intro per disc, named after it (a second disc of the same
// name gets " (2)"), each disc ejected, the unreadable one said and ejected too, and Ctrl-C ends
// the series with 130.
TEST_F(EmulatedDriveTest, EachDiscOfAStackGetsItsIntroAndIsEjected) {
    const fs::path scratched = dir_ / "scratched.cue";
    const fs::path again = dir_ / "again.cue";
    ASSERT_EQ(RunCommand(VOZODAZ_MAKE_TEST_DISC,
                         {"--lengths", "20s,20s", "--title", "Scratched", scratched.string()})
                  .status,
              0);
    ASSERT_EQ(RunCommand(VOZODAZ_MAKE_TEST_DISC, {"--lengths", "4s,4s", "--title", "Emulated",
                                                  "--performer", "The Testers", again.string()})
                  .status,
              0);
    const fs::path folder = dir_ / "series";
    const fs::path pidFile = dir_ / "pid";
    std::ofstream(control_, std::ios::trunc).close();
    fs::remove(log_);
    TCommandResult r;
    // The second disc does not read where its second track starts (sector 1500).
    std::thread series([&] {
        r = OnDrive("speed=50,scratch=1500-1900",
                    {"--each-disc", "--folder", folder.string(), "--length", "2"}, {}, 0,
                    {"/bin/sh", "-c", "echo $$ > " + pidFile.string() + "; exec \"$0\" \"$@\""});
    });
    const auto ejects = [&] {
        const std::string log = ReadText(log_);
        size_t count = 0;
        for (size_t at = log.find("/dev/sr0 eject\n"); at != std::string::npos;
             at = log.find("/dev/sr0 eject\n", at + 1))
            ++count;
        return count;
    };
    const auto waitForEjects = [&](size_t n) {
        for (int i = 0; i < 6000 && ejects() < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return ejects() >= n;
    };
    bool stacked = waitForEjects(1);
    if (stacked) {
        std::ofstream(control_, std::ios::app) << "disc " << scratched.string() << "\n";
        stacked = waitForEjects(2);
    }
    if (stacked) {
        std::ofstream(control_, std::ios::app) << "disc " << again.string() << "\n";
        stacked = waitForEjects(3);
    }
    const pid_t pid = static_cast<pid_t>(std::stol(ReadText(pidFile)));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(pid, SIGINT);
    series.join();
    ASSERT_TRUE(stacked) << ReadText(log_) << r.err;
    EXPECT_EQ(r.status, 130) << r.err;
    EXPECT_EQ(r.out, (folder / "The Testers - Emulated.mp3").string() + "\n" +
                         (folder / "The Testers - Emulated (2).mp3").string() + "\n");
    EXPECT_NE(r.err.find("the disc \"Scratched\" failed: Read error in track 2"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("series ended: 2 made, 1 failed"), std::string::npos) << r.err;
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
}
