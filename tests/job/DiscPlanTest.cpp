// A disc's own track plan as a file: what it holds comes back for that disc only, a file that is
// not exactly a plan of the disc is ignored, a plan that changes nothing leaves no file, and the
// plan becomes the request's track plan.

#include "job/DiscPlan.h"
#include "job/IntroChoices.h"
#include "platform/SysUtils.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Builds a layout with one track per start; the track at index dataTrack gets false in its second
// field and is written with "d" instead of "a" in the TOC, while the default 99 leaves every track
// of a short list marked "a".
CdDiscLayout Layout(std::vector<int32_t> starts, int32_t leadOut, size_t dataTrack = 99) {
    CdDiscLayout layout;
    for (size_t i = 0; i < starts.size(); ++i)
        layout.tracks.push_back({starts[i], i != dataTrack});
    layout.leadOut = leadOut;
    return layout;
}

// An unset start or length adds nothing to the choice; the last test shows that tracks all
// included with neither value set change nothing.
TTrackChoice Choice(bool included, std::optional<int64_t> start = {},
                    std::optional<int64_t> frames = {}) {
    TTrackChoice c;
    c.included = included;
    c.startFrame = start;
    c.frames = frames;
    return c;
}

// Plans match only when their lengths match and every choice matches on all three stored fields;
// two unset optionals count as equal.
bool Same(const TDiscPlan& a, const TDiscPlan& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].included != b[i].included || a[i].startFrame != b[i].startFrame ||
            a[i].frames != b[i].frames)
            return false;
    return true;
}

} // namespace

TEST(DiscPlan, TextHoldsThePlanOfItsDiscAndNothingElse) {
    // Index 2 is the data track, so the TOC shows "5000d", and the lead-out 9000 comes last.
    const CdDiscLayout disc = Layout({0, 1000, 5000}, 9000, 2);
    const std::string toc = DiscPlanToc(disc);
    EXPECT_EQ(toc, "1 0a 1000a 5000d 9000");
    // Track 1 starts at 44100 × 65 = 2866500 frames, and track 3's 44100 × 100 = 4410000 frames is
    // the longest length accepted, since 4410001 fails below.
    const TDiscPlan plan = {Choice(true, 44100 * 65), Choice(false), Choice(true, 0, 44100 * 100)};
    const std::string text = FormatDiscPlan(plan, toc);
    EXPECT_EQ(text, "vozodaz track plan 1\ntoc 1 0a 1000a 5000d 9000\ntrack 1 on start 2866500\n"
                    "track 2 off\ntrack 3 on start 0 frames 4410000\n");
    // Parsing needs the same TOC string and the disc's track count; the same text with a count of
    // 4 is rejected at the end of this test.
    const auto back = ParseDiscPlan(text, toc, 3);
    ASSERT_TRUE(back);
    EXPECT_TRUE(Same(*back, plan));

    // Anything but exactly such a text, for exactly this disc, is no plan.
    const std::string head = "vozodaz track plan 1\ntoc 1 0a 1000a 5000d 9000\n";
    const std::string two = "track 2 off\ntrack 3 on\n";
    // Except for the case that drops track 1, every case keeps all three track lines, so each one
    // fails for its own single reason. The start limit 264600001 is 44100 × 6000 + 1, one frame
    // past 100 minutes.
    const std::pair<const char*, std::string> broken[] = {
        {"empty", ""},
        {"another disc", "vozodaz track plan 1\ntoc 1 0a 1000a 5000d 9001\ntrack 1 on\n" + two},
        {"another version", "vozodaz track plan 2\ntoc 1 0a 1000a 5000d 9000\ntrack 1 on\n" + two},
        {"a track missing", head + two},
        {"a track too many", head + "track 1 on\n" + two + "track 4 on\n"},
        {"tracks out of order", head + "track 2 off\ntrack 1 on\ntrack 3 on\n"},
        {"no last line end", head + "track 1 on\n" + "track 2 off\ntrack 3 on"},
        {"CR LF", head + "track 1 on\r\n" + two},
        {"two spaces", head + "track 1  on\n" + two},
        {"neither on nor off", head + "track 1 yes\n" + two},
        {"a start of words", head + "track 1 on start x\n" + two},
        {"a start without value", head + "track 1 on start\n" + two},
        {"a negative start", head + "track 1 on start -5\n" + two},
        {"a start past 100 minutes", head + "track 1 on start 264600001\n" + two},
        {"a leading zero", head + "track 1 on start 07\n" + two},
        {"a signed zero", head + "track 1 on start -0\n" + two},
        {"a plus sign", head + "track 1 on start +5\n" + two},
        {"a length of 0", head + "track 1 on frames 0\n" + two},
        {"a length over 100 s", head + "track 1 on frames 4410001\n" + two},
        {"length before start", head + "track 1 on frames 5 start 5\n" + two},
        {"a start twice", head + "track 1 on start 5 start 6\n" + two},
        {"something after", head + "track 1 on start 5 x\n" + two},
        {"a number too long", head + "track 1 on start 0000000000000000000001\n" + two},
        {"too large", head + "track 1 on\n" + two + std::string(MaxDiscPlanBytes, '\n')},
    };
    // The case name goes into any failure message, so a case that parses can be found.
    for (const auto& [name, bad] : broken)
        EXPECT_FALSE(ParseDiscPlan(bad, toc, 3)) << name;
    EXPECT_FALSE(ParseDiscPlan(text, toc, 4)) << "another track count";
}

TEST(DiscPlan, StoredPlanComesBackForItsDiscOnly) {
    TTempDir dir("discplan");
    // The folder is two levels deep and does not exist yet, so saving has to create it.
    const std::string folder = (dir / "data" / "vozodaz").string();
    const CdDiscLayout a = Layout({0, 1000}, 3000);
    const CdDiscLayout b = Layout({0, 1000}, 3001);
    // The two discs differ only in their lead-out, so that value feeds the file name.
    EXPECT_NE(DiscPlanFileName(a), DiscPlanFileName(b));
    EXPECT_EQ(DiscPlanFileName(a).size(), std::string("tracks-0123456789abcdef.plan").size());
    // A missing folder gives no plan rather than an error.
    EXPECT_FALSE(LoadDiscPlan(folder, a)) << "no folder yet";

    const TDiscPlan plan = {Choice(false), Choice(true, 4410)};
    SaveDiscPlan(folder, a, plan);
    const auto back = LoadDiscPlan(folder, a);
    ASSERT_TRUE(back);
    EXPECT_TRUE(Same(*back, plan));
    EXPECT_FALSE(LoadDiscPlan(folder, b));

    // Disc a's plan under disc b's name (a colliding name, a copied file) is not b's.
    fs::copy_file(fs::path(folder) / DiscPlanFileName(a), fs::path(folder) / DiscPlanFileName(b));
    // The copied file's TOC line still names disc a, so loading checks the content and not only
    // the name.
    EXPECT_FALSE(LoadDiscPlan(folder, b));
    // A broken file is no plan; saving replaces it.
    std::ofstream(fs::path(folder) / DiscPlanFileName(a), std::ios::trunc) << "\x01garbage";
    EXPECT_FALSE(LoadDiscPlan(folder, a));
    // Saving overwrites the broken file with a good plan.
    SaveDiscPlan(folder, a, plan);
    EXPECT_TRUE(LoadDiscPlan(folder, a));

    // Back to no plan: the file goes, and removing it again is no error.
    SaveDiscPlan(folder, a, {Choice(true), Choice(true)});
    // Every track included with no start or length is no plan at all, so saving removes the file
    // instead of writing it.
    EXPECT_FALSE(fs::exists(fs::path(folder) / DiscPlanFileName(a)));
    SaveDiscPlan(folder, a, {Choice(true), Choice(true)});
    // The second save finds no file to remove and does not throw; the folder keeps only b's copy
    // and no leftover temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1)
        << "only b's copy, no temporary file";

    // A folder that cannot be made is an error naming the place.
    std::ofstream(dir / "file") << "x";
    // "file" is an ordinary file, so no folder can be created beneath it.
    try {
        SaveDiscPlan((dir / "file" / "vozodaz").string(), a, plan);
        ADD_FAILURE() << "saved under a file";
    } catch (const EInOutError& e) {
        EXPECT_NE(e.Message().find((dir / "file").string()), std::string::npos) << e.Message();
    }
}

TEST(DiscPlan, FolderFollowsTheDataHome) {
    // The variables are copied first so the test can put them back after changing them.
    const char* home = std::getenv("HOME");
    const std::string savedHome = home ? home : "";
    const char* data = std::getenv("XDG_DATA_HOME");
    const std::string savedData = data ? data : "";
    ::setenv("HOME", "/home/someone", 1);
    ::setenv("XDG_DATA_HOME", "/data", 1);
    // An absolute XDG_DATA_HOME is used as it is, with "vozodaz" added to it.
    EXPECT_EQ(DiscPlanFolder(), "/data/vozodaz");
    ::setenv("XDG_DATA_HOME", "relative", 1);
    // A relative XDG_DATA_HOME is ignored and the folder falls back to HOME plus ".local/share".
    EXPECT_EQ(DiscPlanFolder(), "/home/someone/.local/share/vozodaz");
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(DiscPlanFolder(), "/home/someone/.local/share/vozodaz");
    ::setenv("HOME", savedHome.c_str(), 1);
    // XDG_DATA_HOME is set again only if it was set before; otherwise it stays unset after the
    // unsetenv call above.
    if (data)
        ::setenv("XDG_DATA_HOME", savedData.c_str(), 1);
}

TEST(DiscPlan, PlanBecomesTheRequestsTrackPlan) {
    // Having no stored plan gives no track plan.
    EXPECT_FALSE(TrackPlanOf(std::nullopt));
    EXPECT_FALSE(TrackPlanOf(TDiscPlan{Choice(true), Choice(true)})) << "changes nothing";
    // Track 1 is off, so its start of 5 is dropped; track 2 is on with nothing set; track 3 is on
    // with start 7 and 9 frames; track 4 is off. The result is one entry per included track,
    // numbered from 1.
    const auto entries =
        TrackPlanOf(TDiscPlan{Choice(false, 5), Choice(true), Choice(true, 7, 9), Choice(false)});
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ((*entries)[0].first, 2);
    EXPECT_EQ((*entries)[0].last, 2);
    // An included track with no values set leaves the entry's start and length unset.
    EXPECT_FALSE((*entries)[0].startFrame);
    EXPECT_FALSE((*entries)[0].frames);
    EXPECT_EQ((*entries)[1].first, 3);
    EXPECT_EQ((*entries)[1].last, 3);
    EXPECT_EQ((*entries)[1].startFrame, 7);
    EXPECT_EQ((*entries)[1].frames, 9);
    // Every track left out: an empty plan, which the job refuses (nothing to compress).
    const auto none = TrackPlanOf(TDiscPlan{Choice(false), Choice(false)});
    // Leaving every track out gives a present but empty list, which is not the same as no plan.
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}
