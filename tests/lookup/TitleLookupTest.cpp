// The lookup against a web service on the loopback address that serves recorded answers: the
// request it makes, the cache, several releases, errors, a busy service, timeouts, cancelling.

#include "lookup/TitleLookup.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/RecordedAnswers.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Each call gets its own cache folder inside the given temporary directory, so an answer cached by
// one test can never satisfy the lookup of another; the folder itself is not created here, and the
// 2000 ms timeout is overridden where a test needs a shorter or longer one.
TLookupSettings Settings(const std::string& url, const TTempDir& cache) {
    TLookupSettings settings;
    settings.serviceUrl = url;
    settings.cacheFolder = (cache / "cache").string();
    settings.timeout = 2000ms;
    return settings;
}

// For a failing test's message: the problem's number and its detail.
std::string Described(const TLookupResult& result) {
    // The problem is cast to int, so a failing test shows its enumerator's number and the detail
    // text side by side.
    return "problem " + std::to_string(static_cast<int>(result.problem)) + ": " + result.detail;
}

// The first lookup must reach the server and the second must come from the cache, shown by the
// server's request count staying at one and by fromCache flipping from false to true.
TEST(TitleLookupTest, AsksOnceWithItsNameAndKeepsTheAnswer) {
    TTempDir temp("lookup");
    TLoopbackHttpServer server([](const TServedRequest&, int) {
        return TServedAnswer{200, RecordedAnswer("release.json")};
    });
    const TLookupSettings settings = Settings(server.Url(), temp);

    const TLookupResult first = LookUpDiscTitles(TestDiscId, settings);
    ASSERT_TRUE(first.titles) << Described(first);
    EXPECT_FALSE(first.fromCache);
    EXPECT_EQ(first.problem, TLookupProblem::None);
    EXPECT_EQ(first.releases, 1);
    EXPECT_EQ(first.titles->album, "Songs of the Test Disc");
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].target, std::string("/ws/2/discid/") + TestDiscId +
                                               "?inc=recordings+artist-credits&fmt=json");
    const std::string agent = server.Requests()[0].userAgent;
    // rfind with start position 0 can only match at the very beginning, so this is a prefix test
    // for "vozodaz/<version> ( ".
    EXPECT_EQ(agent.rfind(std::string("vozodaz/") + VOZODAZ_VERSION + " ( ", 0), 0u) << agent;
    EXPECT_EQ(agent, LookupUserAgent());
    // The bare frame "vozodaz/ (  )" is 13 characters, so the agent must be longer than 21
    // characters; some text has to sit inside the parentheses besides the version.
    EXPECT_GT(agent.size(), std::string("vozodaz/ (  )").size() + 8) << "no contact: " << agent;

    const TLookupResult second = LookUpDiscTitles(TestDiscId, settings);
    ASSERT_TRUE(second.titles);
    EXPECT_TRUE(second.fromCache);
    EXPECT_EQ(second.titles->tracks.size(), 3u);
    EXPECT_EQ(server.Requests().size(), 1u) << "the second lookup asked the service again";
}

// The server lambda clamps the request index to the last answer, so a case with one answer gives
// that answer to every request; requests is the exact count the server must have seen.
struct ServedCase {
    const char* name;
    std::vector<TServedAnswer> answers; // by request; the last repeats
    TLookupProblem problem;             // None: titles expected
    std::string detail;                 // found in the problem's detail
    size_t requests;
};

TEST(TitleLookupTest, EveryAnswerGivesTitlesOrAReason) {
    // 2 << 20 is 2,097,152 spaces, a body the lookup must turn down as too large with NoAnswer
    // rather than parse.
    const std::string huge(2 << 20, ' ');
    // "busy twice" repeats its single 503 answer, so two requests mean exactly one retry before
    // HttpError; "slow" answers after 3000 ms, well past the 700 ms timeout set below.
    const ServedCase cases[] = {
        {"several releases", {{200, RecordedAnswer("several.json")}}, TLookupProblem::None, "", 1},
        {"unknown disc", {{404, "{\"error\":\"Not Found\"}"}}, TLookupProblem::NotKnown, "", 1},
        {"server error", {{500, "oops"}}, TLookupProblem::HttpError, "500", 1},
        {"busy twice", {{503, "", "Retry-After: 0\r\n"}}, TLookupProblem::HttpError, "503", 2},
        {"malformed",
         {{200, "{\"releases\":[{\"media\":"}},
         TLookupProblem::BadAnswer,
         "не JSON",
         1},
        {"huge", {{200, huge}}, TLookupProblem::NoAnswer, "ответ слишком велик", 1},
        {"slow",
         {{200, RecordedAnswer("release.json"), "", 3000ms}},
         TLookupProblem::Timeout,
         "1",
         1},
    };
    for (const ServedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh directory and server for each case keep cached files and request counts from
        // carrying over between cases.
        TTempDir temp("lookup");
        TLoopbackHttpServer server([&](const TServedRequest&, int index) {
            return c.answers[std::min<size_t>(static_cast<size_t>(index), c.answers.size() - 1)];
        });
        TLookupSettings settings = Settings(server.Url(), temp);
        settings.timeout = 700ms;
        // The short timeout and spacing keep the whole case, retries included, inside the 2500 ms
        // bound checked below; for "slow" that bound shows the timeout cut the wait short instead
        // of the 3000 ms delay running out.
        settings.spacing = 10ms;
        const Clock::time_point start = Clock::now();
        const TLookupResult result = LookUpDiscTitles(TestDiscId, settings);
        EXPECT_LT(Clock::now() - start, 2500ms);
        EXPECT_EQ(server.Requests().size(), c.requests);
        EXPECT_EQ(result.problem, c.problem) << Described(result);
        // An empty expected detail is found at position 0 of any string, so cases with "" check
        // only the problem.
        EXPECT_NE(result.detail.find(c.detail), std::string::npos) << Described(result);
        if (c.problem == TLookupProblem::None) {
            ASSERT_TRUE(result.titles);
            EXPECT_EQ(result.titles->album, "First Pressing");
            EXPECT_EQ(result.titles->releaseId, "11111111-1111-1111-1111-111111111111");
            EXPECT_EQ(result.releases, 2);
        } else {
            // A failure must leave no musicbrainz-<id>.json in the cache, or the next lookup would
            // read it instead of asking again.
            EXPECT_FALSE(result.titles);
            // Nothing is kept that would stand in the way of a later answer.
            EXPECT_FALSE(std::filesystem::exists(
                temp / "cache" / (std::string("musicbrainz-") + TestDiscId + ".json")));
        }
    }
}

// The server records when each request arrived; the gap between the 503 answer's request and the
// retry must be at least the one second its Retry-After names.
TEST(TitleLookupTest, ABusyServiceIsAskedAgainAfterItsRetryAfterAndASecondAtLeast) {
    TTempDir temp("lookup");
    TLoopbackHttpServer server([](const TServedRequest&, int index) {
        return index == 0 ? TServedAnswer{503, "", "Retry-After: 1\r\n"}
                          : TServedAnswer{200, RecordedAnswer("release.json")};
    });
    const TLookupResult result = LookUpDiscTitles(TestDiscId, Settings(server.Url(), temp));
    ASSERT_TRUE(result.titles) << Described(result);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_GE(requests[1].at - requests[0].at, 1s);
}

TEST(TitleLookupTest, NoServiceAndABadDiscIdGiveAReason) {
    TTempDir temp("lookup");
    std::string closedUrl;
    {
        // The server lives only inside this block, so its URL is left pointing at a loopback port
        // nobody listens on any more.
        TLoopbackHttpServer gone([](const TServedRequest&, int) { return TServedAnswer{}; });
        closedUrl = gone.Url();
    }
    TLookupSettings settings = Settings(closedUrl, temp);
    settings.spacing = 10ms;
    const TLookupResult unreachable = LookUpDiscTitles(TestDiscId, settings);
    EXPECT_FALSE(unreachable.titles);
    EXPECT_EQ(unreachable.problem, TLookupProblem::NoAnswer);
    EXPECT_EQ(unreachable.detail, "сервер не отвечает на подключение");

    // These are an empty ID, one too short, a path climbing out of the cache folder, and a
    // 28-character ID with '?' in the last place; each gives NoDiscId, not the NoAnswer the closed
    // service gave above, so the ID check takes precedence over connecting.
    for (const std::string id :
         {"", "short", "../../../../etc/passwd/aaaaaa", "xUp1F2NkfP8s8jaeFn_Av3jNEI4?"}) {
        const TLookupResult bad = LookUpDiscTitles(id, settings);
        EXPECT_FALSE(bad.titles);
        EXPECT_EQ(bad.problem, TLookupProblem::NoDiscId);
    }
}

// The server holds its answer for 10 seconds, so the lookup is surely unfinished right after
// construction, and Result after Cancel must return within 2 seconds, far short of the 8000 ms
// timeout.
TEST(TitleLookupTest, RunsBesideTheCaptureAndCancelsAtOnce) {
    TTempDir temp("lookup");
    TLoopbackHttpServer server([](const TServedRequest&, int) {
        return TServedAnswer{200, RecordedAnswer("release.json"), "", 10000ms};
    });
    TLookupSettings settings = Settings(server.Url(), temp);
    settings.timeout = 8000ms;
    const Clock::time_point start = Clock::now();
    TTitleLookup lookup(TestDiscId, settings);
    EXPECT_FALSE(lookup.Finished());
    lookup.Cancel();
    const TLookupResult result = lookup.Result();
    EXPECT_LT(Clock::now() - start, 2s);
    EXPECT_FALSE(result.titles);
    EXPECT_EQ(result.problem, TLookupProblem::Cancelled);

    // Left to finish, it hands the titles over.
    TLoopbackHttpServer quick([](const TServedRequest&, int) {
        return TServedAnswer{200, RecordedAnswer("release.json")};
    });
    // Result blocks until this lookup ends, so Finished is true once it has returned.
    TTitleLookup finished(TestDiscId, Settings(quick.Url(), temp));
    const TLookupResult titles = finished.Result();
    ASSERT_TRUE(titles.titles) << Described(titles);
    EXPECT_TRUE(finished.Finished());
}

// Cases: nothing set gives the public service and $HOME/.cache/vozodaz; a set URL loses its
// trailing slash; an empty URL and a relative XDG_CACHE_HOME are both ignored; with no HOME
// either, the cache folder is empty.
TEST(TitleLookupTest, SettingsFromTheEnvironment) {
    const struct {
        const char* service;
        const char* cacheHome;
        const char* home;
        const char* url;
        const char* cache;
    } cases[] = {
        {nullptr, nullptr, "/home/u", "https://musicbrainz.org", "/home/u/.cache/vozodaz"},
        {"http://127.0.0.1:8080/", "/var/cache/x", "/home/u", "http://127.0.0.1:8080",
         "/var/cache/x/vozodaz"},
        {"", "relative/path", "/home/u", "https://musicbrainz.org", "/home/u/.cache/vozodaz"},
        {nullptr, nullptr, nullptr, "https://musicbrainz.org", ""},
    };
    const auto set = [](const char* name, const char* value) {
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    };
    // The variables are process-wide, so HOME is saved here and put back at the end for the tests
    // that run after this one.
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    for (const auto& c : cases) {
        set("VOZODAZ_MUSICBRAINZ_URL", c.service);
        set("XDG_CACHE_HOME", c.cacheHome);
        set("HOME", c.home);
        const TLookupSettings settings = LookupSettingsFromEnvironment();
        EXPECT_EQ(settings.serviceUrl, c.url);
        EXPECT_EQ(settings.cacheFolder, c.cache);
    }
    // These two end unset whatever they held before the test.
    unsetenv("VOZODAZ_MUSICBRAINZ_URL");
    unsetenv("XDG_CACHE_HOME");
    set("HOME", savedHome.empty() ? nullptr : savedHome.c_str());
}

} // namespace
