// vozodaz-cli --batch: a folder or list of disc images, an intro of each named after its disc, a
// disc that fails failing alone, a summary, a second run that changes no intro, and a Ctrl-C that
// ends the running jobs and keeps what was made.
#include "cli/Batch.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/RunCommand.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Every file below folder with its modification time, the hidden ones included.
std::map<std::string, fs::file_time_type> Files(const fs::path& folder) {
    std::map<std::string, fs::file_time_type> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[entry.path().string()] = entry.last_write_time();
    return files;
}

} // namespace

TEST(BatchNames, FromTheDiscElseTheImageAndNeverTwice) {
    const std::vector<std::string> images = {"/d/a.cue", "/d/b.cue", "/d/Band - Album.toc",
                                             "/d/c.nrg", "/d/.cue",  "/d/x/C.cue"};
    const std::vector<std::string> discs = {"Band - Album", "band - album", "", "", "", ""};
    EXPECT_EQ(BatchNames(discs, images),
              (std::vector<std::string>{"Band - Album", "band - album (2)", "Band - Album (3)", "c",
                                        "cue", "C (2)"}));
}

TEST(BatchImages, AFolderInNameOrderOrAListWithCommentsAndRelativePaths) {
    TTempDir dir("batch-images");
    for (const char* name : {"b.toc", "a.CUE", "c.nrg", "a.bin", "notes.txt"})
        std::ofstream(dir / name) << "x";
    fs::create_directory(dir / "sub.cue");
    EXPECT_EQ(BatchImages(dir.Path().string()),
              (std::vector<std::string>{(dir / "a.CUE").string(), (dir / "b.toc").string(),
                                        (dir / "c.nrg").string()}));
    std::ofstream(dir / "list.txt")
        << "# the season\n\nb.toc\r\n  # off\n/abs/x.cue\nsub/../c.nrg\n";
    EXPECT_EQ(BatchImages((dir / "list.txt").string()),
              (std::vector<std::string>{(dir / "b.toc").string(), "/abs/x.cue",
                                        (dir / "c.nrg").string()}));
    EXPECT_THROW(BatchImages((dir / "missing.txt").string()), Exception);
}

TEST(BatchRecord, ReadsOnlyWhatABatchWrites) {
    const auto record = ReadBatchRecord("image=/d/a.cue\nimage-stamp=10:20\noptions=--length\x1f"
                                        "3\x1f\nfile=5:6=/o/a=b.mp3\n");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->image, "/d/a.cue");
    ASSERT_EQ(record->files.size(), 1u);
    EXPECT_EQ(record->files[0].first, "/o/a=b.mp3");
    EXPECT_EQ(record->files[0].second, "5:6");
    for (const char* text : {"", "image=/d/a.cue\n", "image=a\nimage-stamp=1\noptions=\n",
                             "image=a\nimage-stamp=1\noptions=\nfile=x\n",
                             "image=a\nimage-stamp=1\noptions=\nfile=1=x\nother=1\n"})
        EXPECT_FALSE(ReadBatchRecord(text)) << text;
}

class BatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::unsetenv("VOZODAZ_DISC_IMAGES");
        fs::create_directory(images_);
    }
    void MakeDisc(const std::string& name, std::vector<std::string> options) {
        options.push_back((images_ / name).string());
        const auto r = RunCommand(VOZODAZ_MAKE_TEST_DISC, options);
        ASSERT_EQ(r.status, 0) << r.err;
    }
    TTempDir dir_{"batch"};
    const fs::path images_ = dir_ / "images";
    const fs::path out_ = dir_ / "out";
};

// Five images, one broken and two of one album: four intros named after their discs, exit 1, the
// summary naming the broken one and why; the same run again changes no intro and no record, and
// other options make the intros anew.
TEST_F(BatchTest, MakesEachDiscNamedAfterItselfAndSkipsWhatItMadeBefore) {
    MakeDisc("1.cue", {"--lengths", "3s,2s", "--title", "Album", "--performer", "Band"});
    MakeDisc("2.cue", {"--lengths", "2s,2s", "--title", "Album", "--performer", "Band"});
    MakeDisc("3.cue", {"--lengths", "2s,3s"});
    MakeDisc("4.toc", {"--lengths", "2s", "--title", "Other", "--toc"});
    std::ofstream(images_ / "5.cue") << "FILE \"missing.bin\" BINARY\n";
    const std::vector<std::string> args = {
        "--batch", images_.string(), "--folder", out_.string(), "--length", "1", "--jobs", "2"};
    auto r = RunCommand(VOZODAZ_CLI, args);
    EXPECT_EQ(r.status, 1) << r.err;
    for (const char* name : {"Band - Album.mp3", "Band - Album (2).mp3", "3.mp3", "Other.mp3"})
        EXPECT_TRUE(fs::exists(out_ / name)) << name << "\n" << r.err;
    const std::string summary = ReadAll(out_ / "batch-summary.csv");
    EXPECT_TRUE(summary.starts_with("image,status,intro,seconds,reason\n")) << summary;
    EXPECT_NE(summary.find((images_ / "5.cue").string() + ",failed,,"), std::string::npos)
        << summary;
    EXPECT_NE(summary.find("names no track"), std::string::npos) << summary;
    EXPECT_NE(r.err.find("4 made, 0 skipped, 1 failed"), std::string::npos) << r.err;
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(out_))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 5u) << "four intros and the summary, no temporary file";

    auto before = Files(out_);
    before.erase((out_ / "batch-summary.csv").string());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    r = RunCommand(VOZODAZ_CLI, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("0 made, 4 skipped, 1 failed"), std::string::npos) << r.err;
    auto after = Files(out_);
    after.erase((out_ / "batch-summary.csv").string());
    EXPECT_EQ(after, before) << "a second run rewrites no intro and no record";
    EXPECT_NE(ReadAll(out_ / "batch-summary.csv").find(",skipped,"), std::string::npos);

    // Other options make every intro anew; an intro changed by hand is made anew too.
    std::vector<std::string> other = args;
    other[5] = "2";
    r = RunCommand(VOZODAZ_CLI, other);
    EXPECT_NE(r.err.find("4 made, 0 skipped, 1 failed"), std::string::npos) << r.err;
    std::ofstream(out_ / "Other.mp3", std::ios::app) << "x";
    r = RunCommand(VOZODAZ_CLI, other);
    EXPECT_NE(r.err.find("1 made, 3 skipped, 1 failed"), std::string::npos) << r.err;

    // A summary that is not a batch's is never replaced.
    fs::remove_all(out_);
    fs::create_directory(out_);
    std::ofstream(out_ / "batch-summary.csv") << "my,own\n";
    r = RunCommand(VOZODAZ_CLI, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(ReadAll(out_ / "batch-summary.csv"), "my,own\n");
    EXPECT_FALSE(fs::exists(out_ / "Other.mp3"));
}

// Ctrl-C while two jobs run: they end and remove their temporary files, the intros made so far
// stay, the summary says which were cancelled, and the batch ends with 130.
TEST_F(BatchTest, ACtrlCEndsTheRunningJobsAndKeepsWhatWasMade) {
    MakeDisc("1.cue", {"--lengths", "2s"});
    for (const char* name : {"2.cue", "3.cue", "4.cue"})
        MakeDisc(name, {"--lengths", "40s,40s,40s,40s"});
    TChildProcess batch(VOZODAZ_CLI, {"--batch", images_.string(), "--folder", out_.string(),
                                      "--length", "40", "--normalize", "--jobs", "2"});
    ASSERT_TRUE(batch.Started());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (batch.Errors().find("made ") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_NE(batch.Errors().find("made "), std::string::npos) << batch.Errors();
    ::kill(batch.Pid(), SIGINT);
    const std::optional<int> status = batch.Wait(std::chrono::seconds(30));
    ASSERT_TRUE(status) << batch.Errors();
    EXPECT_EQ(*status, 130) << batch.Errors();
    EXPECT_TRUE(fs::exists(out_ / "1.mp3"));
    const std::string summary = ReadAll(out_ / "batch-summary.csv");
    EXPECT_NE(summary.find(",done,"), std::string::npos) << summary;
    EXPECT_NE(summary.find("cancel"), std::string::npos) << summary;
    for (const auto& entry : fs::directory_iterator(out_))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".vozodaz-") &&
                     entry.is_regular_file())
            << entry.path() << " is a temporary file left behind";
}

// The recipe for many machines, run on this one: GNU parallel runs a plain job per image on a
// shared folder (--skip-made), two at a time. The intros are byte for byte those of the same jobs
// run one after another, and a second run changes no file.
TEST_F(BatchTest, ParallelJobsAreIndependentAndARerunChangesNothing) {
    if (RunCommand("/bin/sh", {"-c", "command -v parallel"}).status != 0)
        GTEST_SKIP() << "GNU parallel is not installed (install-deps test)";
    std::vector<std::string> images;
    for (int k = 1; k <= 4; ++k) {
        const std::string name = std::to_string(k) + ".cue";
        MakeDisc(name, {"--lengths", std::to_string(k + 1) + "s,2s"});
        images.push_back((images_ / name).string());
    }
    const auto runAll = [&](const fs::path& folder, const std::string& jobs) {
        std::vector<std::string> args = {
            "-j", jobs,      "--halt",      "now,fail=1", VOZODAZ_CLI,     "--image",
            "{}", "--name",  "{/.}",        "--folder",   folder.string(), "--length",
            "1",  "--quiet", "--skip-made", ":::"};
        args.insert(args.end(), images.begin(), images.end());
        return RunCommand("/usr/bin/parallel", args);
    };
    auto r = runAll(out_, "2");
    ASSERT_EQ(r.status, 0) << r.err;
    r = runAll(dir_ / "one-by-one", "1");
    ASSERT_EQ(r.status, 0) << r.err;
    for (int k = 1; k <= 4; ++k) {
        const std::string name = std::to_string(k) + ".mp3";
        EXPECT_EQ(ReadAll(out_ / name), ReadAll(dir_ / "one-by-one" / name)) << name;
        EXPECT_GT(ReadAll(out_ / name).size(), 1000u) << name;
    }
    const auto before = Files(out_);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    r = runAll(out_, "2");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Files(out_), before) << "a second run changes no file";
    EXPECT_NE(r.out.find((out_ / "3.mp3").string()), std::string::npos)
        << "a skipped job still names its intro: " << r.out;
}
