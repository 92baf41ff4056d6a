// The window's disc monitor on a CD drive that nobody reads: the CD layer's watcher polls the
// emulated drive (tests/emulated-drive, preloaded) on its thread, and the monitor's questions
// answer from its last poll. Here the watcher's own interval is an hour and each poll is asked for
// (CdSettleDrive), so that every poll is counted. A poll of a disc that stays in costs one status
// request and leaves no descriptor, thread or memory behind; a media change is seen at the next
// poll, even for a disc with the same TOC.
//
// The drive must be preloaded when the process starts, so each test runs its body in a child:
// this program again, with the drive in its environment and only the DrivePollChild test named.

#include "cdaudio/BASSCD.h"
#include "cdaudio/Bass.h"
#include "cdaudio/CdCalls.h"
#include "cdaudio/CdLayer.h"
#include "cdaudio/drive/CdText.h"
#include "tests/support/RunCommand.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <malloc.h>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's count of the heap in use (its header is not always installed).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace fs = std::filesystem;

namespace {

// The child's folder, with disc.cue, same.cue (the same TOC, another title), other.cue (two
// tracks), the control file and the drive's statistics.
fs::path Folder() {
    const char* folder = std::getenv("VOZODAZ_POLL_FOLDER");
    return folder ? fs::path(folder) : fs::path();
}

// The drive's request counts for /dev/sr0 by request name.
std::map<std::string, uint64_t> Counts() {
    std::ifstream in(Folder() / "stats");
    std::map<std::string, uint64_t> counts;
    std::string device, request, line;
    while (std::getline(in, line)) {
        const auto last = line.rfind(' ');
        const auto first = line.find(' ');
        if (last == std::string::npos || first == last || line.compare(0, first, "/dev/sr0") != 0) {
            continue;
        }
        counts[line.substr(first + 1, last - first - 1)] = std::stoull(line.substr(last + 1));
    }
    return counts;
}

uint64_t StatusRequests(std::map<std::string, uint64_t>& counts) {
    return counts["CDROM_DRIVE_STATUS"] + counts["CDROM_MEDIA_CHANGED"];
}

// Every request that reads the disc's TOC or CD-TEXT (kernel TOC requests and SCSI READ TOC).
uint64_t TocRequests(std::map<std::string, uint64_t>& counts) {
    return counts["CDROMREADTOCHDR"] + counts["CDROMREADTOCENTRY"] + counts["command 67"];
}

void Control(const std::string& line) {
    std::ofstream(Folder() / "control", std::ios::app) << line << "\n";
}

size_t Entries(const char* folder) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) {
        ++n;
    }
    return n;
}

size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// What the window's disc monitor does each second, and what it shows.
struct Monitor {
    bool discPresent = false;
    DWORD tracks = 0;

    void Poll() {
        // The watcher's next poll.
        ASSERT_TRUE(CdSettleDrive(0));
        if (BASS_CD_IsReady(0)) {
            if (!discPresent) {
                ShowDiscInfo();
            }
            discPresent = true;
        } else if (BASS_CD_DoorIsOpen(0)) {
            discPresent = false;
        } else {
            discPresent = false;
            CdGetDriveStatus(0);
        }
    }
    void ShowDiscInfo() {
        tracks = BASS_CD_GetTracks(0);
        for (DWORD i = 0; i < tracks; ++i) {
            BASS_CD_GetTrackLength(0, i);
        }
    }
};

std::string Title() {
    return DecodeCdTextBlock(BASS_CD_GetID(0, BASS_CDID_TEXT)).disc.title;
}

} // namespace

class DrivePollTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const auto& [name, lengths, title] :
             {std::tuple{"disc", "5s,4s,6s", "First"}, std::tuple{"same", "5s,4s,6s", "Second"},
              std::tuple{"other", "3s,3s", "Other"}}) {
            const auto r = RunCommand(VOZODAZ_MAKE_TEST_DISC,
                                      {"--lengths", lengths, "--title", title,
                                       (dir_ / (std::string(name) + ".cue")).string()});
            ASSERT_EQ(r.status, 0) << r.err;
        }
    }

    // Runs DrivePollChild.DISABLED_<test> in a child with /dev/sr0 holding disc.cue, the drive
    // having options besides; a fresh control file and statistics.
    void RunChild(const std::string& test, const std::string& options = "") {
        fs::remove(dir_ / "control");
        fs::remove(dir_ / "stats");
        const std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
        const std::string drives =
            "/dev/sr0=" + (dir_ / "disc.cue").string() + ",spinup=0,seek=0," + options;
        ::setenv("VOZODAZ_POLL_UNFLAGGED", options == "changes=unflagged" ? "1" : "", 1);
        ::setenv("VOZODAZ_EMULATED_DRIVES", drives.c_str(), 1);
        ::setenv("VOZODAZ_EMULATED_DRIVE_CONTROL", (dir_ / "control").c_str(), 1);
        ::setenv("VOZODAZ_EMULATED_DRIVE_STATS", (dir_ / "stats").c_str(), 1);
        ::setenv("VOZODAZ_POLL_FOLDER", dir_.c_str(), 1);
        ::setenv("LD_PRELOAD", VOZODAZ_EMULATED_DRIVE, 1);
        // The sanitizers' runtime is not the first library when the drive is preloaded.
        ::setenv("ASAN_OPTIONS", (asan + ":verify_asan_link_order=0").c_str(), 1);
        const auto r = RunCommand(
            fs::read_symlink("/proc/self/exe").string(),
            {"--gtest_also_run_disabled_tests", "--gtest_filter=DrivePollChild.DISABLED_" + test});
        ::unsetenv("LD_PRELOAD");
        ::unsetenv("VOZODAZ_EMULATED_DRIVES");
        ::unsetenv("VOZODAZ_POLL_FOLDER");
        ::setenv("ASAN_OPTIONS", asan.c_str(), 1);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out << r.err;
        // The child's figures.
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("poll figures:", 0) == 0) {
                std::cout << line << "\n";
            }
        }
    }

    TTempDir tmp_{"drive-poll"};
    const fs::path dir_ = tmp_.Path();
};

TEST_F(DrivePollTest, ADayOfPollsCostsOneStatusRequestEachAndLeavesNothing) {
    RunChild("ADayOfPolls");
}

TEST_F(DrivePollTest, MediaChangeIsSeenAtTheNextPoll) {
    RunChild("MediaChange");
    // A drive without the media-changed flag is asked its status at every poll instead.
    RunChild("MediaChange", "changes=unflagged");
}

// A day of polls, one a second, back to back: the disc stays in and nothing changes.
TEST(DrivePollChild, DISABLED_ADayOfPolls) {
    ASSERT_FALSE(Folder().empty());
    CdLayer::Instance().UseDevicePaths({"/dev/sr0"});
    CdLayer::Instance().SetPollInterval(std::chrono::hours(1));
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    Monitor monitor;
    monitor.Poll();
    ASSERT_TRUE(monitor.discPresent);
    ASSERT_EQ(monitor.tracks, 3u);
    ASSERT_EQ(Title(), "First");
    // Warmed up (the drive's own bookkeeping, the caches of the C library) before measuring.
    for (int i = 0; i < 1000; ++i) {
        monitor.Poll();
    }
    const size_t fds = Entries("/proc/self/fd");
    const size_t threads = Entries("/proc/self/task");
    const size_t heap = HeapInUse();
    auto before = Counts();

    const int polls = 86400;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < polls; ++i) {
        monitor.Poll();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    auto after = Counts();
    EXPECT_TRUE(monitor.discPresent);
    EXPECT_EQ(Entries("/proc/self/fd"), fds);
    EXPECT_EQ(Entries("/proc/self/task"), threads);
    const long grown = long(HeapInUse()) - long(heap);
    EXPECT_LT(grown, 64 * 1024);
    // One status request a poll and nothing else: no TOC or CD-TEXT read, no SCSI command.
    uint64_t requests = 0;
    for (auto& [request, count] : after) {
        if (request != "open") {
            requests += count - before[request];
        }
    }
    EXPECT_EQ(StatusRequests(after) - StatusRequests(before), uint64_t(polls));
    EXPECT_EQ(requests, uint64_t(polls));
    EXPECT_EQ(after["open"] - before["open"], uint64_t(polls));
    // The disc's text is still the one read at the start.
    const uint64_t tocReads = TocRequests(after);
    EXPECT_EQ(Title(), "First");
    EXPECT_EQ(BASS_CD_GetTracks(0), 3u);
    auto last = Counts();
    EXPECT_EQ(TocRequests(last), tocReads);
    std::cout << "poll figures: " << polls << " polls in " << seconds << " s, "
              << double(requests) / polls << " requests and "
              << double(after["open"] - before["open"]) / polls << " opens a poll; heap grew by "
              << grown << " bytes; " << fds << " descriptors and " << threads
              << " threads before and after\n";
    BASS_Free();
}

// Each change is seen at the first poll after it, with the new disc's TOC and text; a poll
// in between with nothing changed reads nothing again. Without the media-changed flag only the
// changes the drive's status goes through are seen (a real drive always goes through one: a disc
// swapped in at once is a test's shortcut).
TEST(DrivePollChild, DISABLED_MediaChange) {
    ASSERT_FALSE(Folder().empty());
    const char* unflagged = std::getenv("VOZODAZ_POLL_UNFLAGGED");
    const bool flagged = unflagged == nullptr || std::string(unflagged) != "1";
    const std::string folder = Folder().string();
    CdLayer::Instance().UseDevicePaths({"/dev/sr0"});
    CdLayer::Instance().SetPollInterval(std::chrono::hours(1));
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    Monitor monitor;
    monitor.Poll();
    ASSERT_EQ(monitor.tracks, 3u);
    ASSERT_EQ(Title(), "First");

    struct Case {
        std::vector<std::string> commands; // a poll after each
        DWORD tracks;
        const char* title;
    };
    const Case cases[] = {
        {{"tray open", "tray close"}, 3, "First"},
        {{"unplug", "plug"}, 3, "First"},
        {{"tray open", "disc " + folder + "/other.cue"}, 2, "Other"},
        {{"tray open", "disc " + folder + "/same.cue"}, 3, "Second"},
        // Swapped at once, for one with the same TOC and for another.
        {{"disc " + folder + "/disc.cue"}, 3, "First"},
        {{"disc " + folder + "/other.cue"}, 2, "Other"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commands.back());
        if (!flagged && c.commands.size() == 1) {
            continue; // a disc swapped at once: only the flag tells
        }
        auto before = Counts();
        for (const auto& command : c.commands) {
            Control(command);
            monitor.Poll();
            // A tray open or a device gone is seen at once too.
            EXPECT_EQ(monitor.discPresent, &command == &c.commands.back()) << command;
        }
        // Swapped at once, the disc goes through no state a status request shows: the drive's
        // every-fourth status request misses the change, and the poll after it sees the flag.
        if (c.commands.size() == 1 && Title() != c.title) {
            monitor.Poll();
        }
        EXPECT_EQ(BASS_CD_GetTracks(0), c.tracks);
        EXPECT_EQ(Title(), c.title);
        auto changed = Counts();
        EXPECT_GT(TocRequests(changed), TocRequests(before));
        // Nothing changes: the next polls and questions read nothing again.
        for (int i = 0; i < 3; ++i) {
            monitor.Poll();
        }
        EXPECT_EQ(BASS_CD_GetTracks(0), c.tracks);
        EXPECT_EQ(Title(), c.title);
        auto after = Counts();
        EXPECT_EQ(TocRequests(after), TocRequests(changed));
        if (flagged) {
            // One status request a poll; the questions answer from the last poll.
            EXPECT_EQ(StatusRequests(after) - StatusRequests(changed), 3u);
        }
    }
    if (flagged) {
        // Another program takes the flag of a tray opening: the tray is seen open all the same,
        // within a few polls.
        Control("tray open");
        const int fd = ::open("/dev/sr0", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::ioctl(fd, CDROM_MEDIA_CHANGED, CDSL_CURRENT), 1);
        ::close(fd);
        int polls = 0;
        while (monitor.discPresent && polls < 10) {
            monitor.Poll();
            ++polls;
        }
        EXPECT_LE(polls, 4);
        EXPECT_TRUE(BASS_CD_DoorIsOpen(0));
    }
    BASS_Free();
}
