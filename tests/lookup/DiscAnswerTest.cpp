// The answer parser: recorded answers, hostile answers, and answers that give no titles with the
// reason why.

#include "lookup/DiscAnswer.h"
#include "tests/support/RecordedAnswers.h"

#include <gtest/gtest.h>

namespace {

// Each track becomes "title / artist", so one vector comparison checks order, titles and artists
// together.
std::vector<std::string> Titles(const TDiscTitles& titles) {
    std::vector<std::string> out;
    for (const TTrackTitle& track : titles.tracks) {
        out.push_back(track.title + " / " + track.artist);
    }
    return out;
}

TEST(DiscAnswerTest, TheMediumHoldingTheDiscGivesTheTitlesInTrackOrder) {
    const TDiscAnswer answer = ReadDiscAnswer(RecordedAnswer("release.json"), TestDiscId);
    ASSERT_TRUE(answer.titles) << answer.problem;
    EXPECT_EQ(answer.matchingReleases, 1);
    EXPECT_EQ(answer.titles->album, "Songs of the Test Disc");
    EXPECT_EQ(answer.titles->artist, "Ada Tone & The Sines");
    EXPECT_EQ(answer.titles->releaseId, "5b0ff2d8-0c2f-4c7a-9a54-1d1e1f0c0a01");
    // Listed 3, 1, 2; track 2 has its title and artist from its recording only; track 1 has the
    // release's artist.
    EXPECT_EQ(Titles(*answer.titles),
              (std::vector<std::string>{"Three Hundred Hertz / Ada Tone & The Sines",
                                        "Four Hundred Hertz / The Sines",
                                        "Six Hundred Hertz / Guest Player"}));
}

// Both releases hold the disc, so matchingReleases counts 2. The titles come from the first one
// listed.
TEST(DiscAnswerTest, SeveralReleasesGiveTheFirstThatHoldsTheDisc) {
    const TDiscAnswer answer = ReadDiscAnswer(RecordedAnswer("several.json"), TestDiscId);
    ASSERT_TRUE(answer.titles) << answer.problem;
    EXPECT_EQ(answer.matchingReleases, 2);
    EXPECT_EQ(answer.titles->album, "First Pressing");
    EXPECT_EQ(answer.titles->releaseId, "11111111-1111-1111-1111-111111111111");
    EXPECT_EQ(answer.titles->tracks.at(2).title, "Three");
}

// Fields of the wrong type become empty strings rather than failing the answer. Control characters
// are dropped while the printable text around them stays. A path-like title is kept only as text.
TEST(DiscAnswerTest, WrongTypesAndControlCharactersLeaveCleanTextOrNone) {
    const TDiscAnswer answer = ReadDiscAnswer(RecordedAnswer("hostile.json"), TestDiscId);
    ASSERT_TRUE(answer.titles) << answer.problem;
    EXPECT_EQ(answer.titles->album, "Evil[31m Red txt.exe Album");
    EXPECT_EQ(answer.titles->artist, "");
    EXPECT_EQ(answer.titles->releaseId, "badid");
    // Positions that are not numbers: the tracks as listed.
    EXPECT_EQ(Titles(*answer.titles),
              (std::vector<std::string>{" / ", " / ", "../../etc/passwd / "}));
}

TEST(DiscAnswerTest, AnswersWithoutTitlesSayWhy) {
    // The arrays are nested 5000 deep. The parser must refuse this as not JSON instead of
    // descending without limit.
    const std::string nested = std::string(5000, '[') + std::string(5000, ']');
    // The padding alone is MaxAnswerBytes long, so the whole answer is over the limit even though
    // it is valid JSON.
    const std::string huge =
        "{\"releases\":[],\"pad\":\"" + std::string(MaxAnswerBytes, 'x') + "\"}";
    // There are 100 tracks on one medium, more than a CD's 99, built as a valid answer for this
    // disc.
    std::string tooManyTracks;
    for (int i = 1; i <= 100; ++i) {
        tooManyTracks += (i > 1 ? "," : "") + std::string("{\"position\":") + std::to_string(i) +
                         ",\"title\":\"t\"}";
    }
    tooManyTracks = std::string("{\"releases\":[{\"media\":[{\"discs\":[{\"id\":\"") + TestDiscId +
                    "\"}],\"tracks\":[" + tooManyTracks + "]}]}]}";
    // Each answer must give no titles and a problem containing the listed phrase. 1e400 overflows
    // a double and counts as not JSON. A releases object rather than an array counts as no
    // release. The same release recorded with another disc ID holds no medium with this disc.
    const struct {
        std::string json;
        const char* problem;
    } cases[] = {
        {"", "не JSON"},
        {"<html>Service Unavailable</html>", "не JSON"},
        {"{\"releases\":[", "не JSON"},
        {nested, "не JSON"},
        {"{\"releases\":[1e400]}", "не JSON"},
        {huge, "слишком велик"},
        {"[1,2]", "не объект JSON"},
        {"{\"error\":\"Not Found\"}", "нет ни одного релиза"},
        {"{\"releases\":{\"0\":1}}", "нет ни одного релиза"},
        {"{\"releases\":[]}", "ни один релиз в ответе не содержит этот диск"},
        {RecordedAnswer("release.json", "AnotherDiscIdOfThisRelease1-"),
         "ни один релиз в ответе не содержит этот диск"},
        {std::string("{\"releases\":[{\"media\":[{\"discs\":[{\"id\":\"") + TestDiscId +
             "\"}],\"tracks\":[]}]}]}",
         "нет дорожек этого диска"},
        {tooManyTracks, "больше дорожек, чем может быть на диске"},
        {std::string("{\"releases\":[{\"title\":1,\"artist-credit\":{},\"media\":[{\"discs\":[{"
                     "\"id\":\"") +
             TestDiscId + "\"}],\"tracks\":[1,[],{\"title\":2,\"recording\":\"r\"}]}]}]}",
         "нет ни названия, ни исполнителя"},
    };
    // A failure message shows only the first 80 characters of the answer, because some answers are
    // megabytes long.
    for (const auto& c : cases) {
        const TDiscAnswer answer = ReadDiscAnswer(c.json, TestDiscId);
        EXPECT_FALSE(answer.titles) << c.json.substr(0, 80);
        EXPECT_NE(answer.problem.find(c.problem), std::string::npos)
            << c.json.substr(0, 80) << ": " << answer.problem;
    }
}

} // namespace
