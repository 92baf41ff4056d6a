// Cue sheets and TOCs read by the layer's own strict readers: what they refuse and why, and a
// broken sheet rewritten at every poll of the drive, which must leave descriptors and memory flat.

#include "cdaudio/BASSCD.h"
#include "cdaudio/CdCalls.h"
#include "cdaudio/CdTestSetup.h"
#include "cdaudio/drive/DiscSheet.h"
#include "tests/cdaudio/TestDisc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int OpenDescriptors() {
    return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                          std::filesystem::directory_iterator{}));
}

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer's own count of the bytes in use (its allocator takes malloc's place).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

// Bytes of the heap in use.
long HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<long>(__sanitizer_get_current_allocated_bytes());
#else
    return static_cast<long>(mallinfo2().uordblks);
#endif
}

// Resident memory in kB. Under AddressSanitizer it also holds freed memory in quarantine.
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

constexpr uint32_t Sector = TestDiscSignal::BytesPerSector;

// A cue sheet and a TOC of two tracks of 10 sectors over the data file `data`, and the same with
// a changed second track.
std::string Cue(const std::string& data, const std::string& second = "  TRACK 02 AUDIO\n"
                                                                     "    INDEX 01 00:00:10\n") {
    return "FILE \"" + data + "\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n" + second;
}
std::string Toc(const std::string& data, const std::string& second = "00:00:10 00:00:10") {
    return "CD_DA\nTRACK AUDIO\nFILE \"" + data + "\" 0 00:00:10\nTRACK AUDIO\nFILE \"" + data +
           "\" " + second + "\n";
}

// Each refusal, for a cue sheet and for a TOC, with the reason it gives.
TEST_F(SheetImageTest, SheetsThatDoNotFitTheirDataOrNameNoFileAreRefusedSayingWhy) {
    const std::string dir = folder_.Path();
    folder_.Write("disc.bin", std::string(20 * Sector, '\0'));
    folder_.Write("empty.bin", "");
    folder_.Write("short.bin", std::string(5 * Sector + 100, '\0'));
    folder_.Write("tiny.bin", std::string(1000, '\0'));
    std::filesystem::create_directory(dir + "/folder.bin");
    ASSERT_EQ(::mkfifo((dir + "/fifo.bin").c_str(), 0600), 0);
    std::filesystem::create_symlink(dir + "/loop-b.bin", dir + "/loop-a.bin");
    std::filesystem::create_symlink(dir + "/loop-a.bin", dir + "/loop-b.bin");
    struct Case {
        const char* name;
        std::string cue; // the cue sheet's text, or empty to leave it out
        std::string toc; // the TOC's text, likewise
        std::string cueReason;
        std::string tocReason;
    };
    const std::vector<Case> cases = {
        {"empty data", Cue("empty.bin"), Toc("empty.bin"),
         "the image is shorter than its sheet: the data file is empty",
         "the image is shorter than its sheet: the data file is empty"},
        {"less than a sector", Cue("tiny.bin"), "",
         "the image is shorter than its sheet: the data file holds less than one sector (1000 "
         "bytes)",
         ""},
        {"short data", Cue("short.bin"), Toc("short.bin"),
         "the image is shorter than its sheet: track 2 starts at 00:00:10, but the data end at "
         "00:00:05",
         "the image is shorter than its sheet: the sheet gives track 1 00:00:10 of data, the whole "
         "data file holds 00:00:05"},
        {"overlap",
         Cue("disc.bin", "  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:00:04\n"),
         Toc("disc.bin", "00:00:04 00:00:10"),
         "tracks 1 and 2 overlap: track 2 starts at 00:00:04, track 1 at 00:00:00",
         "tracks 1 and 2 overlap: track 2 starts at 00:00:04, track 1 at 00:00:00"},
        {"repeat", Cue("disc.bin", "  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n"),
         Toc("disc.bin", "0 00:00:10"),
         "tracks 1 and 2 overlap: track 2 starts at 00:00:00, track 1 at 00:00:00",
         "tracks 1 and 2 overlap: track 2 starts at 00:00:00, track 1 at 00:00:00"},
        {"repeated number", Cue("disc.bin", "  TRACK 01 AUDIO\n    INDEX 01 00:00:10\n"), "",
         "line 4: track 1 is named a second time", ""},
        {"folder", Cue("folder.bin"), Toc("folder.bin"),
         "the BIN file " + dir + "/folder.bin is a folder, not a file",
         "the data file " + dir + "/folder.bin is a folder, not a file"},
        {"fifo", Cue("fifo.bin"), Toc("fifo.bin"),
         "the BIN file " + dir + "/fifo.bin is a pipe (FIFO), not a file",
         "the data file " + dir + "/fifo.bin is a pipe (FIFO), not a file"},
        {"device", Cue("/dev/null"), Toc("/dev/null"),
         "the BIN file /dev/null is a device, not a file",
         "the data file /dev/null is a device, not a file"},
        {"symlink loop", Cue("loop-a.bin"), Toc("loop-a.bin"),
         "the BIN file " + dir + "/loop-a.bin is a loop of symbolic links, not a file",
         "the data file " + dir + "/loop-a.bin is a loop of symbolic links, not a file"},
    };
    std::vector<std::pair<std::string, std::string>> images; // path, reason
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::string name = "case" + std::to_string(i);
        if (!c.cue.empty())
            images.emplace_back(folder_.Write(name + ".cue", c.cue), c.cueReason);
        if (!c.toc.empty())
            images.emplace_back(folder_.Write(name + ".toc", c.toc), c.tocReason);
    }
    // A sheet far too large is refused by its size, unread: a sparse file of 300 MB.
    const std::string big = folder_.Write("big.cue", Cue("disc.bin"));
    std::filesystem::resize_file(big, 300 * 1024 * 1024);
    images.emplace_back(big, "the cue sheet " + big +
                                 " is larger than 1 MiB (314572800 bytes): not the sheet of a "
                                 "disc image");
    // A sheet that is a pipe is never opened: the question would wait for a writer.
    ASSERT_EQ(::mkfifo((dir + "/pipe.toc").c_str(), 0600), 0);
    images.emplace_back(dir + "/pipe.toc",
                        "the TOC " + dir + "/pipe.toc is a pipe (FIFO), not a file");
    std::string list;
    for (const auto& image : images)
        list += image.first + ":";
    Start(list);
    for (DWORD drive = 0; drive < images.size(); ++drive) {
        SCOPED_TRACE(images[drive].first);
        EXPECT_EQ(BASS_CD_IsReady(drive), 0);
        EXPECT_EQ(BASS_CD_GetTracks(drive), 0xFFFFFFFFu);
        EXPECT_EQ(CdGetDriveStatus(drive).reason,
                  "the image cannot be used: " + images[drive].second);
    }
}

// A sheet's texts are kept as written when they are UTF-8 and read as Latin-1 otherwise, as
// libcdio read them; a TOC's \ooo escapes are bytes.
TEST(DiscSheetText, Utf8KeptLatin1Converted) {
    const std::string cue = "TITLE \"Caf\xE9\"\nPERFORMER \"\xD0\x9E\xD1\x80\"\n"
                            "FILE \"d.bin\" BINARY\n  TRACK 01 AUDIO\n    TITLE Plain words\n"
                            "    INDEX 01 00:00:00\n";
    const std::string toc = "CD_DA\nCD_TEXT { LANGUAGE_MAP { 0 : EN }\n LANGUAGE 0 {\n"
                            "  TITLE \"Caf\\351\" PERFORMER \"\xD0\x9E\xD1\x80\" } }\n"
                            "TRACK AUDIO CD_TEXT { LANGUAGE 0 { TITLE \"Plain words\" } }\n"
                            "FILE \"d.bin\" 0\n";
    using Reader = std::optional<DiscSheet> (*)(std::string_view, std::string&);
    const std::pair<const char*, Reader> readers[] = {{"cue", &ReadCueSheet},
                                                      {"toc", &ReadTocSheet}};
    for (const auto& [name, sheet] : readers) {
        SCOPED_TRACE(name);
        std::string reason;
        const auto read = sheet(std::string(name) == "cue" ? cue : toc, reason);
        ASSERT_TRUE(read) << reason;
        EXPECT_EQ(read->text.disc, (CdTextEntry{"Caf\xC3\xA9", "\xD0\x9E\xD1\x80"}));
        ASSERT_EQ(read->text.tracks.size(), 1u);
        EXPECT_EQ(read->text.tracks[0].title, "Plain words");
        EXPECT_EQ(read->dataFile, "d.bin");
    }
}

// Reads through paranoia need a folder for the cue sheet handed to libcdio: without the one
// TMPDIR names, /tmp does.
TEST_F(SheetImageTest, MissingTmpdirFallsBackToTmp) {
    const std::string cue = folder_.Make("disc.cue", {"--lengths", "10,12"});
    const char* before = std::getenv("TMPDIR");
    const std::string saved = before ? before : "";
    ::setenv("TMPDIR", (folder_.Path() + "/no-such-folder").c_str(), 1);
    CdReadImagesThroughParanoia(true);
    Start(cue);
    EXPECT_EQ(BASS_CD_IsReady(0), 1) << CdGetDriveStatus(0).reason;
    const HSTREAM stream = BASS_CD_StreamCreate(0, 1, BASS_STREAM_DECODE);
    ASSERT_NE(stream, 0u);
    std::vector<uint8_t> pcm(12 * Sector);
    EXPECT_EQ(BASS_ChannelGetData(stream, pcm.data(), 12 * Sector), 12 * Sector);
    EXPECT_TRUE(pcm == ExpectedTrackPcm(2, 12, 0));
    BASS_StreamFree(stream);
    CdReadImagesThroughParanoia(false);
    if (before)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

// Out of descriptors, an image says so in the system's words. In a child, whose limit can drop
// to nothing.
TEST_F(SheetImageTest, NoDescriptorsLeftIsSaidInTheSystemsWords) {
    const std::string cue = folder_.Make("disc.cue", {"--lengths", "10"});
    folder_.Make("disc-toc.cue", {"--lengths", "10", "--toc"});
    const std::string toc = folder_.Path() + "/disc-toc.toc";
    int answer[2];
    ASSERT_EQ(::pipe(answer), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(answer[0]);
        SetDiscImages(cue + ":" + toc);
        BASS_Init(-1, 44100, 32, nullptr, nullptr);
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_NOFILE, &none);
        const std::string reasons =
            CdGetDriveStatus(0).reason + "\n" + CdGetDriveStatus(1).reason + "\n";
        const bool written =
            ::write(answer[1], reasons.data(), reasons.size()) == ssize_t(reasons.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(answer[1]);
    std::string reasons;
    char buffer[512];
    for (ssize_t got; (got = ::read(answer[0], buffer, sizeof buffer)) > 0;)
        reasons.append(buffer, static_cast<size_t>(got));
    ::close(answer[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(reasons, "the image cannot be used: cannot open the cue sheet " + cue + ": " +
                           std::strerror(EMFILE) + "\n" +
                           "the image cannot be used: cannot open the TOC " + toc + ": " +
                           std::strerror(EMFILE) + "\n");
}

// The window asks the drive once a second; here at once, with the sheet rewritten before every
// question, so that every question reads a new version of it: a broken TOC, and a good cue sheet
// read through paranoia (opened through libcdio on the sheet we write, every other question).
TEST_F(SheetImageTest, SheetRewrittenAtEveryPollStaysFlat) {
    folder_.Write("disc.cdr", std::string(10 * Sector, '\0'));
    folder_.Write("disc.bin", std::string(20 * Sector, '\0'));
    const struct {
        const char* sheet;
        std::string text;
        const char* comment;
        bool paranoia;
    } cases[] = {
        {"disc.toc", "CD_DA\nTRACK AUDIO\nFILE \"disc.cdr\" 00:00:00 70:00:00\n", "//", false},
        {"disc.cue", Cue("disc.bin"), "REM", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sheet);
        CdReadImagesThroughParanoia(c.paranoia);
        Start(folder_.Write(c.sheet, c.text));
        BASS_CD_IsReady(0); // the first look at the image
        auto poll = [&](int n) {
            folder_.Write(c.sheet, c.text + c.comment + " version " + std::to_string(n) + "\n");
            if (!c.paranoia) {
                EXPECT_EQ(BASS_CD_IsReady(0), 0);
                EXPECT_FALSE(CdGetDriveStatus(0).reason.empty());
            } else {
                // One answer "not ready" for the change, then the disc.
                EXPECT_EQ(BASS_CD_IsReady(0), 0);
                EXPECT_EQ(BASS_CD_IsReady(0), 1) << CdGetDriveStatus(0).reason;
            }
        };
        for (int n = 0; n < 50; ++n)
            poll(n);
        const int descriptors = OpenDescriptors();
        const long heap = HeapInUse();
        const long resident = ResidentKb();
        for (int n = 50; n < 400; ++n)
            poll(n);
        const int descriptorGrowth = OpenDescriptors() - descriptors;
        const long heapGrowth = HeapInUse() - heap;
        const long residentGrowth = ResidentKb() - resident;
        RecordProperty(std::string(c.sheet) + "_descriptor_growth_over_350_polls",
                       descriptorGrowth);
        RecordProperty(std::string(c.sheet) + "_heap_growth_bytes_over_350_polls",
                       static_cast<int>(heapGrowth));
        RecordProperty(std::string(c.sheet) + "_resident_growth_kb_over_350_polls",
                       static_cast<int>(residentGrowth));
        EXPECT_EQ(descriptorGrowth, 0);
        // Tolerant bounds: the leak was about 100 kB a question, 35 MB over these polls.
        EXPECT_GT(heap, 0);
        EXPECT_LT(heapGrowth, 256 * 1024);
#if !defined(__SANITIZE_ADDRESS__)
        // AddressSanitizer keeps freed memory resident (its quarantine, up to 256 MB): there the
        // heap in use is what tells.
        EXPECT_LT(residentGrowth, 16 * 1024);
#endif
        BASS_Free();
        CdReadImagesThroughParanoia(false);
    }
}

} // namespace
