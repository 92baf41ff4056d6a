// Cue sheets and TOCs read by the layer's own strict readers: what they refuse and why, and a
// broken sheet rewritten at every poll of the drive, which must leave descriptors and memory flat.

#include "cdaudio/BASSCD.h"
#include "cdaudio/CdCalls.h"
#include "cdaudio/CdTestDrives.h"
#include "tests/cdaudio/TestDisc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

int OpenDescriptors() {
    return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                          std::filesystem::directory_iterator{}));
}

// Resident memory in kB.
long ResidentKb() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

class SheetImageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        CdSetInitFailure(false);
        CdUseRealDrives(false);
        CdInstallTestDrives({});
        ClearDiscImages();
    }
    void TearDown() override {
        BASS_Free();
        ClearDiscImages();
        CdUseRealDrives(true);
    }
    void Start(const std::string& images) {
        SetDiscImages(images);
        ASSERT_NE(BASS_Init(-1, 44100, 32, nullptr, nullptr), 0);
    }

    TestDiscFolder folder_;
};

// The window asks the drive once a second; here at once, with the broken TOC rewritten before
// every question, so that every question reads a new version of it.
TEST_F(SheetImageTest, BrokenTocRewrittenAtEveryPollStaysFlat) {
    folder_.Write("disc.cdr", std::string(10 * 2352, '\0'));
    const std::string broken = "CD_DA\nTRACK AUDIO\nFILE \"disc.cdr\" 00:00:00 70:00:00\n";
    const std::string toc = folder_.Write("disc.toc", broken);
    Start(toc);
    auto poll = [&](int n) {
        folder_.Write("disc.toc", broken + "// version " + std::to_string(n) + "\n");
        EXPECT_EQ(BASS_CD_IsReady(0), 0);
        EXPECT_FALSE(CdGetDriveStatus(0).reason.empty());
    };
    for (int n = 0; n < 50; ++n)
        poll(n);
    const int descriptors = OpenDescriptors();
    const long resident = ResidentKb();
    for (int n = 50; n < 400; ++n)
        poll(n);
    const int descriptorGrowth = OpenDescriptors() - descriptors;
    const long residentGrowth = ResidentKb() - resident;
    RecordProperty("descriptor_growth_over_350_polls", descriptorGrowth);
    RecordProperty("resident_growth_kb_over_350_polls", static_cast<int>(residentGrowth));
    EXPECT_EQ(descriptorGrowth, 0);
    // Tolerant: the allocator may keep a little more; the leak was 128-256 kB a poll.
    EXPECT_LT(residentGrowth, 8 * 1024);
}

} // namespace
