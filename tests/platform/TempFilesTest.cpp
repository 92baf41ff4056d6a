// The sweep of temporary files left by killed jobs: only this machine's files of processes that
// ended go, told by the extended attribute or, where the file system keeps none, by the registry
// in the cache folder; what cannot be told to be the program's stays and is named.
#include "platform/TempFiles.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/xattr.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A process number no process has: past the largest the kernel gives.
const std::string Dead = "99999999";
const std::string Live = std::to_string(::getpid());
// Another machine, and this machine in an earlier boot.
const TTempHost Elsewhere{"elsewhere", ThisTempHost().boot};
const TTempHost EarlierBoot{ThisTempHost().name, "00000000-0000-0000-0000-000000000000"};

} // namespace

TEST(TempRecords, OnlyWholeEntriesAreRead) {
    struct Case {
        const char* text;
        size_t records;
    };
    const std::string boot = "ef0d29b0-62f8-46ba-b41a-5b8373b74940";
    const Case cases[] = {
        {"host\tef0d29b0-62f8-46ba-b41a-5b8373b74940\t42\t/media/stick/.vozodaz-42-aBc123.wav\n",
         1},
        {"host\t\t42\t/a b\tc/.vozodaz-42-aBc123.wav\n", 1}, // no boot id; a tab in a path
        {"host\t\t42\t/x\nhost\t\t43\t/y\n", 2},             // two entries
        {"host\t\t42\t/x", 0},                               // cut short
        {"\t\t42\t/x\n", 0},                                 // no host name
        {"ho st\t\t42\t/x\n", 0},                            // a space in the host name
        {"host\tnot-a-boot-id\t42\t/x\n", 0},                // a bad boot id
        {"host\t\t0\t/x\n", 0},                              // process 0
        {"host\t\t-1\t/x\n", 0},                             // a sign
        {"host\t\t1234567890\t/x\n", 0},                     // ten digits
        {"host\t\t42\trelative/x\n", 0},                     // a relative path
        {"host\t\t42\t\n", 0},                               // no path
        {"host\t\t42\n", 0},                                 // no field for the path
        {"garbage\nhost\t\t42\t/x\n\n", 1},                  // bad lines are left out
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<TTempRecord> records = ParseTempRecords(c.text);
        EXPECT_EQ(records.size(), c.records);
        // What is read is written back as it was read.
        std::string lines;
        for (const TTempRecord& record : records)
            lines += TempRecordLine(record);
        EXPECT_EQ(ParseTempRecords(lines), records);
    }
    EXPECT_EQ(TempRecordLine({{"host", boot}, 42, "/x\n/y"}), "");
    EXPECT_EQ(ParseTempRecords("host\t" + boot + "\t42\t/x\n").at(0),
              (TTempRecord{{"host", boot}, 42, "/x"}));
}

// One table over what a file carries (a mark naming a machine, an older mark, no mark, an entry in
// the registry) and whose process it was: what the sweep removes, keeps and names.
TEST(TempFileSweep, RemovesOnlyThisMachinesFilesOfEndedProcesses) {
    const TTempDir work("temp-sweep");
    const TTempDir cache("temp-sweep-cache");
    ::setenv("XDG_CACHE_HOME", cache.String().c_str(), 1);
    const fs::path probe = work / "probe";
    WriteText(probe, "");
    const bool attributes = ::setxattr(probe.c_str(), "user.vozodaz.temporary", "x", 1, 0) == 0;
    fs::remove(probe);
    enum class Outcome { Removed, Kept, Named };
    struct Case {
        const char* what;
        std::string pid;
        bool marks;                     // the file system keeps marks
        std::optional<TTempHost> mark;  // the mark's machine; none: no mark
        bool olderMark = false;         // a mark of the name alone
        std::optional<TTempHost> entry; // the registry's entry; none: no entry
        Outcome outcome;
    };
    const TTempHost here = ThisTempHost();
    const Case cases[] = {
        {"marked here, its process ended", Dead, true, here, false, {}, Outcome::Removed},
        {"marked here, its process runs", Live, true, here, false, {}, Outcome::Kept},
        {"marked on another machine", Dead, true, Elsewhere, false, {}, Outcome::Kept},
        {"marked here in an earlier boot", Live, true, EarlierBoot, false, {}, Outcome::Removed},
        {"an older version's mark", Dead, true, {}, true, {}, Outcome::Named},
        {"no mark where marks are kept: a user's file", Dead, true, {}, false, {}, Outcome::Kept},
        {"registered here, its process ended", Dead, false, {}, false, here, Outcome::Removed},
        {"registered here, its process runs", Live, false, {}, false, here, Outcome::Kept},
        {"registered on another machine", Dead, false, {}, false, Elsewhere, Outcome::Kept},
        {"registered here in an earlier boot",
         Live,
         false,
         {},
         false,
         EarlierBoot,
         Outcome::Removed},
        {"neither mark nor entry, its process ended", Dead, false, {}, false, {}, Outcome::Named},
        {"neither mark nor entry, its process runs", Live, false, {}, false, {}, Outcome::Kept},
    };
    const fs::path registry = cache / "vozodaz/temporaries";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Marks need a file system that keeps them.
        if (c.marks && !attributes)
            continue;
        const std::string name = ".vozodaz-" + c.pid + "-aBc123.wav";
        const fs::path file = work / name;
        WriteText(file, std::string(1500000, 'x'));
        if (c.mark || c.olderMark) {
            const std::string value =
                c.olderMark ? name : name + "\t" + c.mark->name + "\t" + c.mark->boot;
            ASSERT_EQ(
                ::setxattr(file.c_str(), "user.vozodaz.temporary", value.data(), value.size(), 0),
                0);
        }
        fs::create_directories(registry.parent_path());
        WriteText(registry, c.entry ? TempRecordLine({*c.entry, std::stoll(c.pid), file}) : "");
        UseTempFileMarks(c.marks);
        const TStaleTempFiles swept = RemoveStaleTempFiles(work.String(), "vozodaz");
        UseTempFileMarks(true);
        EXPECT_EQ(fs::exists(file), c.outcome != Outcome::Removed);
        EXPECT_EQ(swept.removed, c.outcome == Outcome::Removed ? 1 : 0);
        if (c.outcome == Outcome::Named) {
            ASSERT_EQ(swept.left.size(), 1u);
            EXPECT_EQ(swept.left[0].path, file.string());
            EXPECT_EQ(swept.left[0].bytes, 1500000u);
        } else {
            EXPECT_TRUE(swept.left.empty());
        }
        // An entry whose file went goes with it; any other stays.
        EXPECT_EQ(ReadText(registry).empty(), !c.entry || c.outcome == Outcome::Removed);
        fs::remove(file);
    }
    ::unsetenv("XDG_CACHE_HOME");
}

// The registry names files wherever they are: a killed job's file in another folder goes with
// the next sweep anywhere; an entry whose folder is not there (a USB stick taken out) waits for a
// later one, and one whose file is gone is forgotten.
TEST(TempFileSweep, TheRegistryIsSweptWherever) {
    const TTempDir work("temp-registry");
    const TTempDir cache("temp-registry-cache");
    ::setenv("XDG_CACHE_HOME", cache.String().c_str(), 1);
    fs::create_directories(work / "stick");
    fs::create_directories(work / "here");
    const fs::path left = work / "stick" / (".vozodaz-" + Dead + "-aBc123.wav");
    WriteText(left, "audio");
    const TTempRecord unplugged{ThisTempHost(), 99999999,
                                (work / "gone" / ".vozodaz-99999999-xYz789.wav").string()};
    const TTempRecord removedAlready{ThisTempHost(), 99999999,
                                     (work / "stick" / ".vozodaz-99999999-qRs456.mp3").string()};
    fs::create_directories(cache / "vozodaz");
    WriteText(cache / "vozodaz/temporaries", TempRecordLine({ThisTempHost(), 99999999, left}) +
                                                 TempRecordLine(unplugged) +
                                                 TempRecordLine(removedAlready));
    const TStaleTempFiles swept = RemoveStaleTempFiles((work / "here").string(), "vozodaz");
    EXPECT_EQ(swept.removed, 1);
    EXPECT_FALSE(fs::exists(left));
    EXPECT_EQ(ReadText(cache / "vozodaz/temporaries"), TempRecordLine(unplugged));
    ::unsetenv("XDG_CACHE_HOME");
}

// A temporary file on a file system without marks is in the registry while it lives, and out of
// it once removed or committed.
TEST(TempFileSweep, AFileWithoutAMarkIsRegisteredWhileItLives) {
    const TTempDir work("temp-register");
    const TTempDir cache("temp-register-cache");
    ::setenv("XDG_CACHE_HOME", cache.String().c_str(), 1);
    UseUnnamedTempFiles(false);
    UseTempFileMarks(false);
    const fs::path registry = cache / "vozodaz/temporaries";
    for (const bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "committed" : "removed");
        {
            TTempFile file(work.String(), "vozodaz", ".wav");
            const std::vector<TTempRecord> records = ParseTempRecords(ReadText(registry));
            ASSERT_EQ(records.size(), 1u);
            EXPECT_EQ(records[0].host, ThisTempHost());
            EXPECT_EQ(records[0].pid, ::getpid());
            EXPECT_EQ(fs::path(records[0].path).parent_path(), fs::canonical(work.Path()));
            EXPECT_TRUE(fs::exists(records[0].path));
            if (commit)
                file.CommitTo((work / "intro.wav").string());
        }
        EXPECT_EQ(ReadText(registry), "");
    }
    EXPECT_TRUE(fs::exists(work / "intro.wav"));
    UseTempFileMarks(true);
    UseUnnamedTempFiles(true);
    ::unsetenv("XDG_CACHE_HOME");
}
