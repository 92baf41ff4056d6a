// The command line's parser on its own: argument lists to options, or the usage error.

#include "cli/CliOptions.h"

#include <gtest/gtest.h>

namespace {

// The options that a case changes, spelled out; everything else must stay at its default.
struct Expected {
    std::string name = "cd-intro";
    std::string folder = ".";
    int32_t offset = 0;
    int32_t length = 20;
    bool vbr = false;
    uint32_t bitrate = 128;
    int32_t vbrQuality = 0;
    int32_t drive = 0;
    bool driveGiven = false;
    std::vector<std::string> images;
    bool listDrives = false;
    bool quiet = false;
    bool paranoia = false;
    bool eject = false;
    bool normalize = false;
    double loudnessTarget = -18;
    int fadeIn = 0;
    int fadeOut = 0;
    int crossfade = 0;
    int total = 0;
    audio::TStartMode startMode = audio::TStartMode::Offset;
    bool tags = true;
    bool cueSheet = false;
    bool nameFromDisc = false;
    bool lookUpTitles = false;
    TCoverSource cover = TCoverSource::None;
    std::string coverFile;
    TIntroFormat format = TIntroFormat::Mp3;
    TVideoShape video = TVideoShape::None;
    bool previews = false;
    bool page = false;
};

} // namespace

TEST(CliOptions, ArgumentListsGiveOptions) {
    struct Case {
        std::vector<std::string> args;
        Expected want;
    };
    auto with = [](auto change) {
        Expected e;
        change(e);
        return e;
    };
    const Case cases[] = {
        {{}, Expected{}},
        {{"--offset", "10", "--length=15"}, with([](Expected& e) {
             e.offset = 10;
             e.length = 15;
         })},
        {{"--offset", "0", "--length", "100"}, with([](Expected& e) { e.length = 100; })},
        {{"--bitrate", "320"}, with([](Expected& e) { e.bitrate = 320; })},
        {{"--bitrate=64"}, with([](Expected& e) { e.bitrate = 64; })},
        {{"--vbr", "9"}, with([](Expected& e) {
             e.vbr = true;
             e.vbrQuality = 9;
         })},
        {{"--drive", "3"}, with([](Expected& e) {
             e.drive = 3;
             e.driveGiven = true;
         })},
        {{"--image", "a.cue", "--image=b.toc"}, with([](Expected& e) {
             e.images = {"a.cue", "b.toc"};
         })},
        {{"--folder", "/tmp/x y", "--name", "best of"}, with([](Expected& e) {
             e.folder = "/tmp/x y";
             e.name = "best of";
         })},
        {{"--name", "-q"}, with([](Expected& e) { e.name = "-q"; })}, // a value, not an option
        {{"-q", "--list-drives"}, with([](Expected& e) {
             e.quiet = true;
             e.listDrives = true;
         })},
        {{"--paranoia", "--eject"}, with([](Expected& e) {
             e.paranoia = true;
             e.eject = true;
         })},
        {{"--normalize", "--fade-in", "50", "--fade-out=1000", "--start", "auto"},
         with([](Expected& e) {
             e.normalize = true;
             e.fadeIn = 50;
             e.fadeOut = 1000;
             e.startMode = audio::TStartMode::Auto;
         })},
        {{"--loudness-target", "-23.5", "--start=sound"}, with([](Expected& e) {
             e.normalize = true; // the target implies it
             e.loudnessTarget = -23.5;
             e.startMode = audio::TStartMode::Sound;
         })},
        {{"--start", "offset", "--fade-in", "0", "--crossfade", "0"}, Expected{}},
        {{"--crossfade", "1500", "--fade-in=50"}, with([](Expected& e) {
             e.crossfade = 1500;
             e.fadeIn = 50;
         })},
        {{"--no-tags", "--cue", "--name-from-disc"}, with([](Expected& e) {
             e.tags = false;
             e.cueSheet = true;
             e.nameFromDisc = true;
         })},
        {{"--format", "opus"}, with([](Expected& e) { e.format = TIntroFormat::Opus; })},
        {{"--video", "vertical", "--previews", "--page"}, with([](Expected& e) {
             e.video = TVideoShape::Vertical;
             e.previews = true;
             e.page = true;
         })},
        {{"--loudness-target=streaming"}, with([](Expected& e) {
             e.normalize = true;
             e.loudnessTarget = -14;
         })},
        {{"--loudness-target", "broadcast"}, with([](Expected& e) {
             e.normalize = true;
             e.loudnessTarget = -23;
         })},
        {{"--format=flac", "--vbr", "2"}, with([](Expected& e) {
             e.format = TIntroFormat::Flac;
             e.vbr = true;
             e.vbrQuality = 2;
         })},
        {{"--lookup", "--name-from-disc"}, with([](Expected& e) {
             e.lookUpTitles = true;
             e.nameFromDisc = true;
             e.cover = TCoverSource::Internet;
         })},
        {{"--lookup", "--no-cover"}, with([](Expected& e) { e.lookUpTitles = true; })},
        {{"--cover", "front.jpg", "--lookup"}, with([](Expected& e) {
             e.lookUpTitles = true;
             e.cover = TCoverSource::File;
             e.coverFile = "front.jpg";
         })},
        {{"--cover=a.png"}, with([](Expected& e) {
             e.cover = TCoverSource::File;
             e.coverFile = "a.png";
         })},
        {{"--no-cover"}, Expected{}},
        {{"--total", "40", "--crossfade=500"}, with([](Expected& e) {
             e.total = 40;
             e.crossfade = 500;
         })},
        {{"--total=6000"}, with([](Expected& e) { e.total = 6000; })},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const auto& a : c.args)
            line += a + " ";
        SCOPED_TRACE(line);
        const TCliOptions o = ParseCliOptions(c.args);
        EXPECT_EQ(o.name, c.want.name);
        EXPECT_EQ(o.folder, c.want.folder);
        EXPECT_EQ(o.offset, c.want.offset);
        EXPECT_EQ(o.length, c.want.length);
        EXPECT_EQ(o.compression.vbr, c.want.vbr);
        EXPECT_EQ(o.compression.bitrate, c.want.bitrate);
        EXPECT_EQ(o.compression.vbrQuality, c.want.vbrQuality);
        EXPECT_EQ(o.drive, c.want.drive);
        EXPECT_EQ(o.driveGiven, c.want.driveGiven);
        EXPECT_EQ(o.images, c.want.images);
        EXPECT_EQ(o.listDrives, c.want.listDrives);
        EXPECT_EQ(o.quiet, c.want.quiet);
        EXPECT_EQ(o.paranoia, c.want.paranoia);
        EXPECT_EQ(o.eject, c.want.eject);
        EXPECT_EQ(o.effects.normalize, c.want.normalize);
        EXPECT_EQ(o.effects.loudnessTarget, c.want.loudnessTarget);
        EXPECT_EQ(o.effects.fadeInMs, c.want.fadeIn);
        EXPECT_EQ(o.effects.fadeOutMs, c.want.fadeOut);
        EXPECT_EQ(o.crossfadeMs, c.want.crossfade);
        EXPECT_EQ(o.totalSeconds, c.want.total);
        EXPECT_EQ(o.startMode, c.want.startMode);
        EXPECT_EQ(o.tags, c.want.tags);
        EXPECT_EQ(o.cueSheet, c.want.cueSheet);
        EXPECT_EQ(o.nameFromDisc, c.want.nameFromDisc);
        EXPECT_EQ(o.lookUpTitles, c.want.lookUpTitles);
        EXPECT_EQ(o.cover, c.want.cover);
        EXPECT_EQ(o.coverFile, c.want.coverFile);
        EXPECT_EQ(o.format, c.want.format);
        EXPECT_EQ(o.video, c.want.video);
        EXPECT_EQ(o.previews, c.want.previews);
        EXPECT_EQ(o.page, c.want.page);
        EXPECT_FALSE(o.trackPlan) << "no plan unless --tracks or --at";
        EXPECT_FALSE(o.help);
        EXPECT_FALSE(o.version);
    }
    EXPECT_TRUE(ParseCliOptions({"-h"}).help);
    EXPECT_TRUE(ParseCliOptions({"--version"}).version);
}

TEST(CliOptions, UnusableArgumentListsSayWhy) {
    struct Case {
        std::vector<std::string> args;
        const char* inMessage;
    };
    const Case cases[] = {
        {{"--frobnicate"}, "unknown argument '--frobnicate'"},
        {{"-x"}, "unknown argument '-x'"},
        {{"--offset", "101"}, "from 0 to 100, not '101'"},
        {{"--offset", "+5"}, "not '+5'"},
        {{"--offset", " 5"}, "not ' 5'"},
        {{"--length", "-1"}, "--length"},
        {{"--length", "99999999999"}, "--length"},
        {{"--length="}, "not ''"},
        {{"--bitrate", "100"}, "one of 64 80 96 112 128 160 192 224 256 320, not '100'"},
        {{"--bitrate", "128", "--vbr", "2"}, "exclude"},
        {{"--vbr", "10"}, "from 0 to 9"},
        {{"--drive"}, "--drive needs a value"},
        {{"--drive", "1001"}, "--drive"},
        {{"--image", ""}, "--image needs a file name"},
        {{"--folder="}, "--folder needs a folder name"},
        {{"--name", "a/b"}, "without folders"},
        {{"--name", ""}, "--name is empty"},
        {{"--start", "middle"}, "--start takes offset, sound, auto or chorus, not 'middle'"},
        {{"--start"}, "--start needs a value"},
        {{"--format", "MP3"}, "--format takes mp3, opus, aac, flac or vorbis, not 'MP3'"},
        {{"--loudness-target", "-4"}, "from -40 to -5, not '-4'"},
        {{"--loudness-target", "-18dB"}, "not '-18dB'"},
        {{"--loudness-target", "Streaming"}, "not 'Streaming'"},
        {{"--video", "none"}, "--video takes wide, square or vertical, not 'none'"},
        {{"--jobs", "2"}, "--jobs needs --batch"},
        {{"--batch", "list", "--jobs", "0"}, "--jobs takes a whole number from 1 to 64, not '0'"},
        {{"--batch", "list", "--image", "a.cue"}, "--batch and --image exclude each other"},
        {{"--batch", "list", "--name", "x"}, "--batch and --name exclude each other"},
        {{"--skip-made"}, "--skip-made needs one --image"},
        {{"--video"}, "--video"},
        {{"--loudness-target", "nan"}, "not 'nan'"},
        {{"--fade-in", "-1"}, "--fade-in"},
        {{"--fade-out", "10001"}, "from 0 to 10000"},
        {{"--crossfade", "10001"}, "--crossfade"},
        {{"--crossfade", "1s"}, "not '1s'"},
        {{"--total", "6001"}, "--total takes a whole number from 0 to 6000, not '6001'"},
        {{"--total", "40", "--length", "15"}, "--length and --total exclude each other"},
        {{"--length=20", "--total=0"}, "--length and --total exclude each other"},
        {{"--tracks", "0"}, "such as 1-3,5,8-, not '0'"},
        {{"--tracks", "3-1"}, "not '3-1'"},
        {{"--tracks", "1,,2"}, "not '1,,2'"},
        {{"--tracks", "1-2-3"}, "not '1-2-3'"},
        {{"--tracks", "-3"}, "not '-3'"},
        {{"--tracks", "100"}, "not '100'"},
        {{"--tracks", ""}, "not ''"},
        {{"--tracks", "1 ,2"}, "not '1 ,2'"},
        {{"--at", "2"}, "--at takes TRACK=START[+SECONDS]"},
        {{"--at", "0=10"}, "not '0=10'"},
        {{"--at", "2=1:60"}, "not '2=1:60'"},
        {{"--at", "2=1:5"}, "not '2=1:5'"},
        {{"--at", "2=10.1234"}, "not '2=10.1234'"},
        {{"--at", "2=-1"}, "not '2=-1'"},
        {{"--at", "2=10+0"}, "not '2=10+0'"},
        {{"--at", "2=10+100.001"}, "not '2=10+100.001'"},
        {{"--at", "2=10+1:00"}, "not '2=10+1:00'"},
        {{"--at", "2=10+"}, "not '2=10+'"},
        {{"--at", "2=1", "--at", "2=3"}, "--at gives track 2 twice"},
        {{"--tracks", "1,3-4", "--at", "2=1"}, "--at names track 2, which --tracks leaves out"},
        {{"--at"}, "--at needs a value"},
        {{"--cover"}, "--cover needs a value"},
        {{"--cover="}, "--cover needs a file name"},
        {{"--cover", "a.jpg", "--no-cover"}, "--cover and --no-cover exclude each other"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const auto& a : c.args)
            line += a + " ";
        try {
            ParseCliOptions(c.args);
            ADD_FAILURE() << line << ": accepted";
        } catch (const ECliUsage& e) {
            EXPECT_NE(std::string(e.what()).find(c.inMessage), std::string::npos)
                << line << ": " << e.what();
        }
    }
}

// --tracks and --at as the job's plan: "first-last" per entry (last 0: to the disc's end), then
// "@start" and "+frames" in sample frames when the entry sets them.
TEST(CliOptions, TracksAndStartsGiveTheJobsPlan) {
    struct Case {
        std::vector<std::string> args;
        const char* plan;
    };
    const Case cases[] = {
        {{"--tracks", "1-3,5,8-"}, "1-3 5-5 8-0"},
        {{"--tracks=2"}, "2-2"},
        {{"--tracks", "1", "--tracks", "4-"}, "4-0"},
        // Every track, one of them at its own start.
        {{"--at", "2=75"}, "1-0 2-2@3307500"},
        {{"--at", "2=1:15"}, "1-0 2-2@3307500"},
        {{"--at", "2=0:00.001"}, "1-0 2-2@44"},
        {{"--at", "2=1:02.5+12.25", "--tracks", "2-3"}, "2-3 2-2@2756250+540225"},
        {{"--tracks", "1,4-", "--at", "9=3+0.010", "--at=1=0+100"},
         "1-1 4-0 9-9@132300+441 1-1@0+4410000"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const auto& a : c.args)
            line += a + " ";
        SCOPED_TRACE(line);
        const TCliOptions o = ParseCliOptions(c.args);
        ASSERT_TRUE(o.trackPlan);
        std::string plan;
        for (const TTrackPlan& e : *o.trackPlan) {
            plan +=
                (plan.empty() ? "" : " ") + std::to_string(e.first) + "-" + std::to_string(e.last);
            if (e.startFrame)
                plan += "@" + std::to_string(*e.startFrame);
            if (e.frames)
                plan += "+" + std::to_string(*e.frames);
        }
        EXPECT_EQ(plan, c.plan);
    }
}

TEST(CliOptions, UsageListsTheSharedChoices) {
    const std::string usage = CliUsage();
    for (const char* part :
         {"--bitrate K       constant bitrate in kbit/s: 64 80 96 112 128 160 192 224 256\n"
          "                    320 (default 128)\n",
          "(default: cd-intro)", "0-100 (default 0)", "0-100 (default 20)", "0 (best) to 9"})
        EXPECT_NE(usage.find(part), std::string::npos) << part;
}
