#include "publish/IntroPage.h"

#include "platform/Translate.h"

#include "tests/support/Mp3Decode.h"
#include "tests/support/RunCommand.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

constexpr uint64_t Second = IntroFramesPerSecond;

size_t Count(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// No address of another place: not a scheme of the web nor a scheme-relative "//host".
void ExpectNoNetworkUrl(const std::string& page) {
    EXPECT_EQ(page.find("http:"), std::string::npos);
    EXPECT_EQ(page.find("https:"), std::string::npos);
    EXPECT_EQ(page.find("//"), std::string::npos);
}

TPageFiles Files(const std::string& intro) {
    TPageFiles files;
    files.intro = intro;
    files.introMime = "audio/mpeg";
    return files;
}

// Hostile text in every place a disc's text or a file name reaches: it must come out escaped, and
// the page must keep exactly its own one script and its own elements.
struct HostileCase {
    const char* text;
    const char* escaped; // as it must appear in the page's text and attributes
    const char* url;     // as a file name of that text must appear in src/href (percent-encoded)
};

const HostileCase HostileCases[] = {
    {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;",
     "%3Cscript%3Ealert%281%29%3C/script%3E"},
    {"Say \"hi\" & 'bye'", "Say &quot;hi&quot; &amp; &#39;bye&#39;",
     "Say%20%22hi%22%20%26%20%27bye%27"},
    {"Rock &amp; Roll", "Rock &amp;amp; Roll", "Rock%20%26amp%3B%20Roll"},
    {"</title><title>x", "&lt;/title&gt;&lt;title&gt;x", "%3C/title%3E%3Ctitle%3Ex"},
    {"\"><img src=x onerror=alert(1)>", "&quot;&gt;&lt;img src=x onerror=alert(1)&gt;",
     "%22%3E%3Cimg%20src%3Dx%20onerror%3Dalert%281%29%3E"},
    {"Песня #1 ?100% .mp3", "Песня #1 ?100% .mp3",
     "%D0%9F%D0%B5%D1%81%D0%BD%D1%8F%20%231%20%3F100%25%20.mp3"},
    {"javascript:alert(1)", "javascript:alert(1)", "javascript%3Aalert%281%29"},
    {"//example.org/x", "//example.org/x", "%2F/example.org/x"},
};

void PrintTo(const HostileCase& c, std::ostream* out) {
    *out << c.text;
}

class HostileText : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileText, IsEscapedInTextAndPercentEncodedInLinks) {
    const HostileCase& c = GetParam();
    TIntroInfo info;
    info.album = c.text;
    info.performer = c.text;
    info.AddSegment(1, 3 * Second, c.text, "");
    info.AddSegment(2, 3 * Second, "Plain", c.text);
    TPageFiles files = Files(std::string(c.text) + ".mp3");
    files.cover = std::string(c.text) + ".jpg";
    files.video = std::string(c.text) + ".mp4";
    files.previews = {std::string(c.text) + "-1.mp3", std::string(c.text) + "-2.mp3"};
    const std::string page = IntroPageHtml(info, files);

    const std::string escaped = c.escaped;
    // Title, og:title, twitter:title, h1, the disc's performer, two track titles or performers,
    // the first preview's label: all of them escaped.
    EXPECT_GE(Count(page, escaped), 8u) << page;
    if (escaped != c.text) {
        EXPECT_EQ(page.find(c.text), std::string::npos) << page;
    }
    const std::string url = c.url;
    for (const std::string& link : {"src=\"" + url + ".mp3\"", "src=\"" + url + ".jpg\"",
                                    "href=\"" + url + ".mp4\"", "src=\"" + url + "-1.mp3\"",
                                    "content=\"" + url + ".jpg\"", "content=\"" + url + ".mp3\""})
        EXPECT_NE(page.find(link), std::string::npos) << link << "\n" << page;
    EXPECT_EQ(Count(page, "<script"), 1u);
    EXPECT_EQ(Count(page, "<img"), 1u);
    EXPECT_EQ(Count(page, "<title>"), 1u);
    // The text itself may look like an address; what is left around it may not.
    std::string rest = page;
    for (size_t at; (at = rest.find(escaped)) != std::string::npos;)
        rest.erase(at, escaped.size());
    ExpectNoNetworkUrl(rest);
}

INSTANTIATE_TEST_SUITE_P(Page, HostileText, testing::ValuesIn(HostileCases));

TEST(Page, ListsTracksWithTheirPlacesAndPerformers) {
    TIntroInfo info;
    info.album = "Album";
    info.performer = "Band";
    info.AddSegment(1, 30 * Second, "One", "");
    info.AddSegment(3, 29 * Second + Second / 2, "Three", "Guest"); // 0:30 to 0:59.5
    // Its first second sounds with the end of Three: its place begins in the middle, at 0:59.0.
    info.AddSegment(4, 61 * Second, "Four", "", Second);
    TPageFiles files = Files("intro.mp3");
    const std::string page = IntroPageHtml(info, files);

    // Each link carries its chapter's start in seconds (the script's number) and the place as m:ss,
    // in the order of the intro; a track without a performer of its own shows the disc's.
    const size_t one = page.find("data-start=\"0.000\"><span class=\"num\">1</span>"
                                 "<span class=\"name\">One<span class=\"by\">Band</span></span>"
                                 "<span class=\"time\">0:00</span>");
    const size_t three = page.find("data-start=\"30.000\"><span class=\"num\">3</span>"
                                   "<span class=\"name\">Three<span class=\"by\">Guest</span>"
                                   "</span><span class=\"time\">0:30</span>");
    const size_t four = page.find("data-start=\"59.000\"><span class=\"num\">4</span>"
                                  "<span class=\"name\">Four<span class=\"by\">Band</span></span>"
                                  "<span class=\"time\">0:59</span>");
    ASSERT_NE(one, std::string::npos) << page;
    ASSERT_NE(three, std::string::npos) << page;
    ASSERT_NE(four, std::string::npos) << page;
    EXPECT_LT(one, three);
    EXPECT_LT(three, four);
    EXPECT_NE(page.find("href=\"intro.mp3#t=59.000\""), std::string::npos);
    EXPECT_NE(page.find("<meta property=\"og:description\" content=\"1. One; 3. Three / Guest; "
                        "4. Four\">"),
              std::string::npos);

    // Without a cover, a video or previews: none of their elements or tags.
    for (const char* absent : {"<img", "property=\"og:image\"", "name=\"twitter:image\"",
                               "class=\"video\"", "aria-label"})
        EXPECT_EQ(page.find(absent), std::string::npos) << absent;
    EXPECT_EQ(Count(page, "<audio"), 1u);

    files.previews = {"p1.mp3", "", "p4.mp3"}; // the second was not made
    const std::string withPreviews = IntroPageHtml(info, files);
    EXPECT_EQ(Count(withPreviews, "<audio"), 3u);
    EXPECT_NE(withPreviews.find("src=\"p4.mp3\" aria-label=\"Превью: Four\""), std::string::npos);
}

TEST(Page, KeepsItsHeadTagsAndDescriptionShort) {
    TIntroInfo info; // no album, no performer: the page still has a title
    for (int track = 1; track <= 40; ++track)
        info.AddSegment(track, 10 * Second, "Очень длинное название трека " + std::to_string(track),
                        "");
    TPageFiles files = Files("Интро.ogg");
    files.introMime = "audio/ogg";
    files.cover = "cover.png";
    const std::string page = IntroPageHtml(info, files);
    for (const char* tag :
         {"<html lang=\"ru\">", "<meta charset=\"utf-8\">", "<title>Интро диска</title>",
          "<meta name=\"viewport\"", "<meta property=\"og:type\" content=\"music.album\">",
          "<meta property=\"og:audio\" content=\"%D0%98%D0%BD%D1%82%D1%80%D0%BE.ogg\">",
          "<meta property=\"og:audio:type\" content=\"audio/ogg\">",
          "<meta property=\"og:image\" content=\"cover.png\">",
          "<meta name=\"twitter:card\" content=\"summary\">",
          "<meta name=\"twitter:title\" content=\"Интро диска\">",
          "<meta name=\"twitter:image\" content=\"cover.png\">",
          "<audio id=\"intro\" controls preload=\"metadata\">", "type=\"audio/ogg\""})
        EXPECT_NE(page.find(tag), std::string::npos) << tag;
    // The description is cut on a whole character, well before forty long titles end.
    const size_t from = page.find("og:description\" content=\"");
    ASSERT_NE(from, std::string::npos);
    const std::string description = page.substr(from, page.find('"', from + 25) - from);
    EXPECT_LT(description.size(), 330u);
    EXPECT_NE(description.find("…"), std::string::npos);
    ExpectNoNetworkUrl(page);
}

// The English catalogue (translations/vozodaz_en.ts as a table).
struct CatalogueEntry {
    const char* context;
    const char* source;
    const char* translation;
};
const CatalogueEntry EnglishTexts[] = {
#include "catalogue_en.inc"
};

TEST(Page, HasAllItsWordsInTheEnglishCatalogue) {
    const TTranslator russian = SetTranslator([](const char* context, const char* text) {
        for (const CatalogueEntry& entry : EnglishTexts)
            if (std::string_view(entry.context) == context &&
                std::string_view(entry.source) == text)
                return std::string(entry.translation);
        return std::string(text);
    });
    TIntroInfo info; // no album: the page's own heading
    info.AddSegment(1, Second, "One", "");
    TPageFiles files = Files("intro.mp3");
    files.cover = "cover.jpg";
    files.video = "intro.mp4";
    files.previews = {"one.mp3"};
    const std::string page = IntroPageHtml(info, files);
    SetTranslator(russian);

    EXPECT_NE(page.find("<html lang=\"en\">"), std::string::npos);
    EXPECT_NE(page.find("aria-label=\"Preview: One\""), std::string::npos);
    // Nothing left in Russian: no Cyrillic letter (all of them start with 0xD0 or 0xD1 in UTF-8).
    EXPECT_EQ(page.find_first_of("\xD0\xD1"), std::string::npos) << page;
}

// ---- The page in a real browser ----------------------------------------------------------------

bool ChromiumInstalled() {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && ::access((dir + "/chromium").c_str(), X_OK) == 0)
            return true;
    return false;
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A stereo sine MP3 through ffmpeg's LAME encoder, with its Info header (exact length).
void MakeMp3(const std::filesystem::path& path, double seconds, int hertz) {
    const TCommandResult made = RunCommand(
        "/usr/bin/ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                            "sine=frequency=" + std::to_string(hertz) +
                                ":sample_rate=44100:duration=" + std::to_string(seconds),
                            "-ac", "2", "-c:a", "libmp3lame", "-b:a", "128k", path.string()});
    ASSERT_EQ(made.status, 0) << made.err;
}

void MakeCover(const std::filesystem::path& path) {
    const TCommandResult made = RunCommand(
        "/usr/bin/ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                            "gradients=s=480x480:c0=0x1d2b53:c1=0x7e2553:c2=0xff8a3d:nb_colors=3:"
                            "type=radial:seed=7",
                            "-frames:v", "1", path.string()});
    ASSERT_EQ(made.status, 0) << made.err;
}

// Runs page-in-browser.py on the page and returns its report.
nlohmann::json Examine(const std::filesystem::path& page, std::vector<std::string> options) {
    options.insert(options.begin(), {VOZODAZ_PAGE_IN_BROWSER, page.string()});
    const TCommandResult run = RunCommand("/usr/bin/python3", options);
    EXPECT_EQ(run.status, 0) << run.err;
    const auto report = nlohmann::json::parse(run.out, nullptr, false);
    EXPECT_FALSE(report.is_discarded()) << run.out << run.err;
    return report.is_discarded() ? nlohmann::json::object() : report;
}

void ExpectClean(const nlohmann::json& report) {
    EXPECT_EQ(report.value("errors", nlohmann::json::array()), nlohmann::json::array());
    EXPECT_EQ(report.value("dialogs", nlohmann::json::array()), nlohmann::json::array());
}

TEST(PageInBrowser, PlaysTheIntroJumpsToChaptersAndShowsHostileTitlesAsText) {
    if (!ChromiumInstalled())
        GTEST_SKIP() << "chromium is not installed (install-deps test)";
    TTempDir dir("page");
    // Three chapters of a 12.5 s intro, the third from 7.75 s.
    MakeMp3(dir / "Интро #1 100%.mp3", 12.5, 440);
    for (int track = 1; track <= 3; ++track)
        MakeMp3(dir / ("preview " + std::to_string(track) + ".mp3"), 2.0, 300 + 100 * track);
    const TDecodedMp3 decoded = DecodeMp3((dir / "Интро #1 100%.mp3").string());
    ASSERT_TRUE(decoded.ok);

    const std::string hostile = "<script>alert(\"x\")</script> 'one' \"two\"";
    const std::string injection = "\"><img src=x onerror=alert(1)>";
    TIntroInfo info;
    info.album = "</title><script>alert(2)</script>";
    info.performer = "Band";
    info.AddSegment(1, 3 * Second + Second / 2, hostile, "");
    info.AddSegment(2, 4 * Second + Second / 4, "Second", injection);
    info.AddSegment(3, 4 * Second + Second / 4 * 3, "Third", "");
    TPageFiles files = Files("Интро #1 100%.mp3");
    files.previews = {"preview 1.mp3", "preview 2.mp3", "preview 3.mp3"};
    WriteFile(dir / "intro.html", IntroPageHtml(info, files));

    const nlohmann::json report = Examine(dir / "intro.html", {"--click", "3"});
    ASSERT_TRUE(report.contains("audio") && report.contains("click")) << report.dump();
    ExpectClean(report);

    // The players load their files; the intro's length is the MP3's as an independent decoder
    // gives it (gapless).
    const nlohmann::json& audio = report["audio"];
    ASSERT_EQ(audio.size(), 4u) << report.dump();
    const double length = static_cast<double>(decoded.Frames()) / static_cast<double>(decoded.rate);
    ASSERT_TRUE(audio[0]["duration"].is_number()) << audio.dump();
    EXPECT_NEAR(audio[0]["duration"].get<double>(), length, 0.05) << audio.dump();
    for (size_t i = 1; i < audio.size(); ++i) {
        ASSERT_TRUE(audio[i]["duration"].is_number()) << audio.dump();
        EXPECT_GT(audio[i]["duration"].get<double>(), 0) << audio.dump();
    }

    // A real click on the third track's link moves the intro to its chapter and plays it.
    EXPECT_NEAR(report["click"]["currentTime"].get<double>(), 7.75, 0.1) << report.dump();
    EXPECT_EQ(report["click"]["paused"], false) << report.dump();

    // Every hostile text shows as the text it is.
    EXPECT_EQ(report["title"], info.album + " — Band");
    EXPECT_EQ(report["heading"], info.album);
    ASSERT_EQ(report["tracks"].size(), 3u) << report.dump();
    EXPECT_EQ(report["tracks"][0]["title"], hostile);
    EXPECT_EQ(report["tracks"][0]["performer"], "Band");
    EXPECT_EQ(report["tracks"][1]["performer"], injection);
}

// The page at a desktop width and at a phone's: nothing wider than the screen, no error. With
// VOZODAZ_PAGE_SCREENSHOT=<file.png> the desktop shot is kept there (docs/page.png), and the
// phone's beside it as <file>-phone.png to look at.
TEST(PageInBrowser, FitsADesktopAndAPhone) {
    if (!ChromiumInstalled())
        GTEST_SKIP() << "chromium is not installed (install-deps test)";
    TTempDir dir("page");
    MakeMp3(dir / "Ночные огни.mp3", 5.0, 440);
    MakeCover(dir / "Ночные огни.png");
    const char* titles[] = {"Ночные огни", "Дорога домой", "Северный ветер",
                            "A Very Long Title That Keeps Going Well Past The Edge Of A Phone",
                            "Последний трамвай"};
    TIntroInfo info;
    info.album = "Ночные огни";
    info.performer = "Городской оркестр";
    TPageFiles files = Files("Ночные огни.mp3");
    files.cover = "Ночные огни.png";
    files.video = "Ночные огни.mp4";
    for (int track = 1; track <= 5; ++track) {
        info.AddSegment(track, Second, titles[track - 1], track == 3 ? "Анна и Квартет" : "");
        const std::string preview = "Ночные огни " + std::to_string(track) + ".mp3";
        MakeMp3(dir / preview, 1.0, 200 + 100 * track);
        files.previews.push_back(preview);
    }
    WriteFile(dir / "page.html", IntroPageHtml(info, files));

    const char* keep = std::getenv("VOZODAZ_PAGE_SCREENSHOT");
    for (const int width : {1000, 400}) {
        SCOPED_TRACE(width);
        std::filesystem::path shot = dir / ("shot-" + std::to_string(width) + ".png");
        if (keep) {
            shot = keep;
            if (width != 1000)
                shot.replace_filename(shot.stem().string() + "-phone.png");
        }
        const nlohmann::json report =
            Examine(dir / "page.html", {"--width", std::to_string(width), "--height", "800",
                                        "--screenshot", shot.string()});
        ASSERT_TRUE(report.contains("audio")) << report.dump();
        ExpectClean(report);
        EXPECT_LE(report.value("scrollWidth", 100000), width) << report.dump();
        EXPECT_TRUE(std::filesystem::file_size(shot) > 1000);
        ASSERT_EQ(report["audio"].size(), 6u) << report.dump();
    }
}

} // namespace
