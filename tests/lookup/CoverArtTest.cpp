// The release's front cover against a service on the loopback address: a picture (directly or
// through the service's redirect), the cache, and every way it can fail without a cover; the
// cover following the titles on the lookup's own thread.

#include "lookup/CoverArt.h"
#include "lookup/TitleLookup.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/RecordedAnswers.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestImages.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace std::chrono_literals;

// The release of answers/release.json.
const std::string ReleaseId = "5b0ff2d8-0c2f-4c7a-9a54-1d1e1f0c0a01";
// Each test compares request targets with this, so the lookup must ask for exactly
// /release/<id>/front-500 on the service.
const std::string CoverPath = "/release/" + ReleaseId + "/front-500";

// The 2 s timeout is shorter than the 4000 ms delay of the "slow" case below, so that case must
// end as a timeout. That case's detail is also expected to contain "2".
TCoverSettings Settings(const std::string& url, const TTempDir& cache) {
    TCoverSettings settings;
    settings.serviceUrl = url;
    settings.cacheFolder = (cache / "cache").string();
    settings.timeout = 2000ms;
    return settings;
}

// This is where a kept cover is expected, named from the release ID and the front-500 size. Tests
// read it to check that a failure cached nothing, and shrink it to spoil the cached copy.
std::filesystem::path Cached(const TTempDir& cache) {
    return cache / "cache" / ("coverart-" + ReleaseId + "-front-500.image");
}

// The first lookup follows the 307 to the stored picture. The second is answered from the cache
// with no request. A spoiled cache file sends the lookup back through both steps.
TEST(CoverArtTest, ThePictureComesOnceAndIsKept) {
    TTempDir temp("coverart");
    const std::string png = TestPng(500, 500);
    // The service answers with a redirect to where the picture is stored.
    TLoopbackHttpServer server([&](const TServedRequest& request, int) {
        if (request.target == CoverPath)
            return TServedAnswer{307, "", "Location: /stored/cover.png\r\n"};
        return request.target == "/stored/cover.png" ? TServedAnswer{200, png}
                                                     : TServedAnswer{404, ""};
    });
    const TCoverSettings settings = Settings(server.Url(), temp);
    const TCoverResult first = LookUpFrontCover(ReleaseId, settings);
    ASSERT_TRUE(first.cover) << first.detail;
    EXPECT_EQ(first.cover->bytes, png);
    EXPECT_EQ(first.cover->header.kind, TImageKind::Png);
    EXPECT_FALSE(first.fromCache);
    // There are two requests: the redirected front-500 target, then /stored/cover.png.
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(server.Requests()[0].target, CoverPath);
    EXPECT_EQ(server.Requests()[0].userAgent, LookupUserAgent());

    const TCoverResult second = LookUpFrontCover(ReleaseId, settings);
    ASSERT_TRUE(second.cover);
    EXPECT_TRUE(second.fromCache);
    EXPECT_EQ(second.cover->bytes, png);
    EXPECT_EQ(server.Requests().size(), 2u) << "the second lookup asked the service again";

    // A cached file that is no longer a picture is asked for again.
    std::filesystem::resize_file(Cached(temp), 10);
    // The file was cut to 10 bytes, so it no longer reads as a picture and is not taken from the
    // cache.
    EXPECT_FALSE(LookUpFrontCover(ReleaseId, settings).fromCache);
    // The count is the 2 from before plus the redirect and the picture asked again.
    EXPECT_EQ(server.Requests().size(), 4u);
}

// In every case the result has no cover, the expected problem, and a detail containing the
// expected text. The service gets exactly one request, so nothing is retried, and no cache file is
// left.
TEST(CoverArtTest, EveryOtherAnswerGivesNoCoverAndAReason) {
    // The body starts as a valid JPEG but is longer than MaxCoverDownloadBytes by the JPEG's own
    // size. It must be refused by size, not by content.
    const std::string huge = TestJpeg(500, 500) + std::string(MaxCoverDownloadBytes, '\0');
    const struct {
        const char* name;
        TServedAnswer answer;
        TCoverProblem problem;
        std::string detail;
    } cases[] = {
        {"no cover", {404, "Not Found"}, TCoverProblem::NotKnown, ""},
        {"server error", {502, "Bad Gateway"}, TCoverProblem::HttpError, "502"},
        {"slow", {200, TestJpeg(500, 500), "", 4000ms}, TCoverProblem::Timeout, "2"},
        {"huge", {200, huge}, TCoverProblem::NoAnswer, "ответ слишком велик"},
        {"a header of 200 KB",
         {200, TestJpeg(500, 500), "X-Padding: " + std::string(200 << 10, 'x') + "\r\n"},
         TCoverProblem::NoAnswer,
         "заголовки ответа слишком велики"},
        {"not a picture", {200, "<html>a page</html>"}, TCoverProblem::NotAnImage, ""},
        {"a cut picture", {200, TestPng(1, 1).substr(0, 20)}, TCoverProblem::NotAnImage, ""},
    };
    // Each case gets a fresh temp folder and server, so the request count and the cache start
    // empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTempDir temp("coverart");
        TLoopbackHttpServer server([&](const TServedRequest&, int) { return c.answer; });
        const TCoverResult result = LookUpFrontCover(ReleaseId, Settings(server.Url(), temp));
        EXPECT_FALSE(result.cover);
        EXPECT_EQ(result.problem, c.problem) << result.detail;
        // Cases with an empty detail match any detail, because find("") returns 0.
        EXPECT_NE(result.detail.find(c.detail), std::string::npos) << result.detail;
        EXPECT_EQ(server.Requests().size(), 1u);
        EXPECT_FALSE(std::filesystem::exists(Cached(temp)));
    }

    // An ID that is not a release's goes into no URL and no path.
    TTempDir temp("coverart");
    // The server answers 404 to everything. Any request that got through would show up in
    // Requests().
    TLoopbackHttpServer server([](const TServedRequest&, int) { return TServedAnswer{404, ""}; });
    // None of these IDs is in the lowercase release-ID form. They are empty, path-like, uppercase,
    // carry a query suffix, or are 35 characters plus a slash so the length still matches.
    for (const std::string& id : {std::string(), std::string("../../etc/passwd"),
                                  std::string("5B0FF2D8-0C2F-4C7A-9A54-1D1E1F0C0A01"),
                                  ReleaseId + "?x", ReleaseId.substr(0, 35) + "/"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(LookUpFrontCover(id, Settings(server.Url(), temp)).problem,
                  TCoverProblem::NoRelease);
    }
    EXPECT_TRUE(server.Requests().empty());
}

// TTitleLookup is given both settings. It first fetches the titles and then, from the release ID
// in them, the front cover.
TEST(CoverArtTest, TheCoverFollowsTheTitlesOfTheRelease) {
    TTempDir temp("coverart");
    const std::string jpeg = TestJpeg(500, 500);
    TLoopbackHttpServer server([&](const TServedRequest& request, int) {
        if (request.target == CoverPath)
            return TServedAnswer{200, jpeg};
        return TServedAnswer{200, RecordedAnswer("release.json")};
    });
    TLookupSettings titles;
    titles.serviceUrl = server.Url();
    titles.cacheFolder = (temp / "cache").string();
    titles.spacing = 10ms;
    TTitleLookup lookup(TestDiscId, titles, Settings(server.Url(), temp));
    const TLookupResult found = lookup.Result();
    ASSERT_TRUE(found.titles);
    const TCoverResult cover = lookup.CoverResult();
    ASSERT_TRUE(cover.cover) << cover.detail;
    EXPECT_EQ(cover.cover->bytes, jpeg);
    // Index 1 shows the cover was asked for only after the titles answer.
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(server.Requests()[1].target, CoverPath);

    // Without a release there is nothing to ask for; without cover settings nothing is asked.
    TLoopbackHttpServer unknown([](const TServedRequest&, int) {
        return TServedAnswer{404, "{\"error\":\"Not Found\"}"};
    });
    titles.serviceUrl = unknown.Url();
    // Changing the first character gives a disc ID the service answers with 404. No titles means
    // no release ID, so the cover gives NoRelease and the one titles request is all that is made.
    TTitleLookup none(std::string(TestDiscId).replace(0, 1, "y"), titles,
                      Settings(unknown.Url(), temp));
    EXPECT_EQ(none.CoverResult().problem, TCoverProblem::NoRelease);
    EXPECT_EQ(unknown.Requests().size(), 1u);
    // This lookup is built without cover settings. It reports the cover as finished and asks
    // nothing for it.
    TTitleLookup titlesOnly(TestDiscId, titles);
    EXPECT_TRUE(titlesOnly.CoverFinished());
}

// The URL from the environment loses its trailing slash, and the cache goes under
// XDG_CACHE_HOME/vozodaz. With the variable unset, the public Cover Art Archive is the default.
TEST(CoverArtTest, TheServiceComesFromTheEnvironment) {
    ::setenv("VOZODAZ_COVERART_URL", "http://127.0.0.1:9/", 1);
    ::setenv("XDG_CACHE_HOME", "/var/cache/x", 1);
    TCoverSettings settings = CoverSettingsFromEnvironment();
    EXPECT_EQ(settings.serviceUrl, "http://127.0.0.1:9");
    EXPECT_EQ(settings.cacheFolder, "/var/cache/x/vozodaz");
    ::unsetenv("VOZODAZ_COVERART_URL");
    ::unsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(CoverSettingsFromEnvironment().serviceUrl, "https://coverartarchive.org");
}

} // namespace
