// Why a drive gives no disc: the real-drive code on device paths that are not CD drives or that
// the user may not open, and the status and eject calls on test drives and images.

#include "cdaudio/BASSCD.h"
#include "cdaudio/CdCalls.h"
#include "cdaudio/CdTestSetup.h"
#include "cdaudio/drive/RealCdDrive.h"
#include "tests/cdaudio/TestDisc.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr DWORD Fail = 0xFFFFFFFF;

class DriveStatusTest : public ::testing::Test {
  protected:
    void SetUp() override {
        CdUseRealDrives(false);
        CdInstallTestDrives({});
        ClearDiscImages();
    }
    void TearDown() override {
        BASS_Free();
        CdUseDevicePaths({});
        CdInstallTestDrives({});
        CdUseRealDrives(true);
        ClearDiscImages();
    }

    TestDiscFolder folder_;
};

TEST_F(DriveStatusTest, DevicePathsThatAreNoDriveSayWhy) {
    struct Case {
        std::string path;
        CdState state;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {folder_.Path() + "/sr7", CdState::NoDevice,
         "the device " + folder_.Path() + "/sr7 is gone"},
        {folder_.Path(), CdState::Unusable, folder_.Path() + " is not a CD drive"},
        {folder_.Write("plain", "x"), CdState::Unusable,
         folder_.Path() + "/plain is not a CD drive"},
        {"/dev/null", CdState::Unusable, "/dev/null is not a CD drive"},
    };
    std::vector<std::string> paths;
    for (const Case& c : cases) {
        paths.push_back(c.path);
    }
    CdUseDevicePaths(paths);
    ASSERT_NE(BASS_Init(-1, 44100, 32, nullptr, nullptr), 0);
    for (DWORD drive = 0; drive < cases.size(); ++drive) {
        const Case& c = cases[drive];
        SCOPED_TRACE(c.path);
        EXPECT_STREQ(BASS_CD_GetDriveDescription(drive), c.path.c_str());
        // A drive is watched on a thread of its own: its state is known after its first poll.
        CdSettleDrive(drive);
        const CdDriveStatus status = CdGetDriveStatus(drive);
        EXPECT_EQ(status.state, c.state);
        EXPECT_EQ(status.reason, c.reason);
        EXPECT_EQ(BASS_CD_IsReady(drive), 0);
        EXPECT_EQ(BASS_CD_DoorIsOpen(drive), 0);
        EXPECT_EQ(BASS_CD_GetTracks(drive), Fail);
        EXPECT_EQ(BASS_CD_StreamCreate(drive, 0, BASS_STREAM_DECODE), 0u);
    }
    EXPECT_EQ(CdGetDriveStatus(static_cast<DWORD>(cases.size())).state, CdState::NoDevice);
}

// The kernel's lists bring every CD drive, whether or not the user may open it, without asking
// any device: the SCSI CD devices in sysfs and the other drivers' drives the CD-ROM layer names.
TEST_F(DriveStatusTest, KernelCdDevicesAreListedWhetherOrNotTheyOpen) {
    const std::string sys = folder_.Path() + "/block";
    const std::string dev = folder_.Path() + "/dev";
    for (const std::string& path :
         {sys, dev, sys + "/sr10", sys + "/sr2", sys + "/sr3", sys + "/sda", sys + "/srx"}) {
        ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path;
    }
    for (const char* node : {"sr2", "sr10", "sda", "srx", "hdc"}) {
        folder_.Write(std::string("dev/") + node, "");
    }
    ::chmod((dev + "/sr2").c_str(), 0);
    // The layer's own table, newest drive first; hdd has no node.
    const std::string info = folder_.Write(
        "info", "CD-ROM information, Id: cdrom.c 3.20 2003/12/17\n\ndrive name:\t\tsr10\thdd\thdc"
                "\tsr2\ndrive speed:\t\t24\t0\t0\t24\n");
    const std::string none = folder_.Path() + "/none";
    EXPECT_EQ(RealCdDrive::KernelCdNodes(sys, none, dev),
              (std::vector<std::string>{dev + "/sr2", dev + "/sr10"}));
    EXPECT_EQ(RealCdDrive::KernelCdNodes(sys, info, dev),
              (std::vector<std::string>{dev + "/hdc", dev + "/sr2", dev + "/sr10"}));
    EXPECT_TRUE(RealCdDrive::KernelCdNodes(none, none, dev).empty());
}

// Root opens any file, so a child gives up root first; an ordinary user cannot open a file
// without permissions either.
TEST_F(DriveStatusTest, ADeviceTheUserMayNotOpenNamesTheCdromGroup) {
    ASSERT_EQ(::chmod(folder_.Path().c_str(), 0755), 0);
    const std::string device = folder_.Write("sr0", "");
    ASSERT_EQ(::chmod(device.c_str(), 0), 0);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            ::_exit(3);
        }
        CdUseDevicePaths({device});
        if (BASS_Init(-1, 44100, 32, nullptr, nullptr) == 0) {
            ::_exit(4);
        }
        CdSettleDrive(0);
        const CdDriveStatus status = CdGetDriveStatus(0);
        const std::string answer = std::string(CdStateName(status.state)) + "|" + status.reason +
                                   "|" + std::to_string(BASS_CD_IsReady(0)) +
                                   std::to_string(BASS_CD_DoorIsOpen(0));
        const bool written = ::write(pipeFds[1], answer.data(), answer.size()) ==
                             static_cast<ssize_t>(answer.size());
        ::_exit(written ? 0 : 5);
    }
    ::close(pipeFds[1]);
    std::string answer;
    char buffer[512];
    ssize_t got = 0;
    while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        answer.append(buffer, static_cast<size_t>(got));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(answer, "no permission|no permission to open " + device +
                          ": add yourself to the cdrom group (sudo adduser $USER cdrom), then "
                          "log in again|00");
}

TEST_F(DriveStatusTest, StatusAndEjectOfTestDrivesAndImages) {
    auto drive = std::make_shared<CdTestDrive>();
    drive->tracks.resize(1);
    drive->tracks[0].pcm.assign(2352 * 10, 1);
    auto locked = std::make_shared<CdTestDrive>();
    locked->ready = false;
    locked->status = CdDriveStatus{CdState::NoPermission, "no permission to open /dev/sr1"};
    CdInstallTestDrives({drive, locked});
    const std::string image = folder_.Make("disc.cue", {"--lengths", "10"});
    SetDiscImages(image + ":" + folder_.Path() + "/missing.cue");
    ASSERT_NE(BASS_Init(-1, 44100, 32, nullptr, nullptr), 0);

    EXPECT_EQ(CdGetDriveStatus(0).state, CdState::Ready);
    EXPECT_EQ(CdGetDriveStatus(1).state, CdState::NoPermission);
    EXPECT_EQ(CdGetDriveStatus(1).reason, "no permission to open /dev/sr1");
    EXPECT_EQ(CdGetDriveStatus(2).state, CdState::Ready);
    EXPECT_EQ(CdGetDriveStatus(3).state, CdState::Unusable);
    EXPECT_EQ(CdGetDriveStatus(3).reason, "the image cannot be used: no such image file");

    // A drive being read keeps its tray shut; once the stream is gone the tray opens.
    const HSTREAM stream = BASS_CD_StreamCreate(0, 0, BASS_STREAM_DECODE);
    ASSERT_NE(stream, 0u);
    EXPECT_FALSE(CdEject(0));
    BASS_StreamFree(stream);
    EXPECT_TRUE(CdEject(0));
    EXPECT_EQ(drive->ejects, 1);
    const CdDriveStatus ejected = CdGetDriveStatus(0);
    EXPECT_EQ(ejected.state, CdState::TrayOpen);
    EXPECT_EQ(ejected.reason, "the tray is open");
    // An image has no tray.
    EXPECT_FALSE(CdEject(2));
    EXPECT_EQ(CdGetDriveStatus(2).state, CdState::Ready);
    EXPECT_FALSE(CdEject(4));
}

} // namespace
