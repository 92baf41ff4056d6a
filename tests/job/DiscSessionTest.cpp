// The disc session's analysis of the tracks' music on an in-memory drive: it runs while nothing
// else is asked, gives way to a segment to listen to and goes on where it stopped, with the
// answer one pass over the track gives; it stops when asked and never reads another disc.
#include "audio/TrackAnalysis.h"
#include "cdaudio/BASSCD.h"
#include "cdaudio/CdTestSetup.h"
#include "job/DiscSession.h"
#include "tests/support/SongTrack.h"

#include "tools/TestSong.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

namespace {

constexpr int64_t S = 44100; // frames a second
using TPhase = TDiscSession::TAnalysis::TPhase;

// Waits up to 60 s for done, asking every millisecond.
bool WaitFor(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done())
        if (std::chrono::steady_clock::now() > end)
            return false;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

// What one pass over a whole track gives.
audio::TTrackAnalysis AnalyseWhole(const CdTestTrack& track, int64_t segmentFrames) {
    audio::TTrackAnalyser analyser(segmentFrames);
    analyser.Add({reinterpret_cast<const int16_t*>(track.pcm.data()), track.pcm.size() / 2});
    return analyser.Finish();
}

void ExpectSame(const audio::TTrackAnalysis& got, const audio::TTrackAnalysis& want) {
    EXPECT_EQ(got.frames, want.frames);
    EXPECT_EQ(got.beats, want.beats);
    EXPECT_EQ(got.downbeats, want.downbeats);
    ASSERT_EQ(got.sections.size(), want.sections.size());
    for (size_t i = 0; i < got.sections.size(); ++i) {
        EXPECT_EQ(got.sections[i].span.start, want.sections[i].span.start) << i;
        EXPECT_EQ(got.sections[i].span.end, want.sections[i].span.end) << i;
        EXPECT_EQ(got.sections[i].label, want.sections[i].label) << i;
    }
    ASSERT_EQ(got.candidates.size(), want.candidates.size());
    for (size_t i = 0; i < got.candidates.size(); ++i) {
        EXPECT_EQ(got.candidates[i].kind, want.candidates[i].kind) << i;
        EXPECT_EQ(got.candidates[i].start, want.candidates[i].start) << i;
    }
}

class DiscSessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        drive_ = std::make_shared<CdTestDrive>();
        drive_->tracks = {SongTrack("ABABCB", 1), SongTrack("ABAB", 2), CdTestTrack{}};
        drive_->tracks[2].data = true;
        drive_->tracks[2].pcm.resize(2352 * 10);
        CdUseRealDrives(false);
        CdInstallTestDrives({drive_});
        ASSERT_NE(BASS_Init(-1, 44100, 32, nullptr, nullptr), 0);
        request_.drive = 0;
        request_.lengthSeconds = 8;
    }
    void TearDown() override {
        BASS_Free();
        CdInstallTestDrives({});
    }
    std::shared_ptr<CdTestDrive> drive_;
    TIntroRequest request_;
};

} // namespace

// A segment asked while the first track is being analysed is read at once; the analysis then goes
// on from where it was (the player's Stop does not end it) and gives what one pass over the track
// gives; the data track is not analysed.
TEST_F(DiscSessionTest, AnalysisGivesWayToListeningAndGoesOnWhereItStopped) {
    TDiscSession session(request_);
    session.Analyse({{0, 8 * S * 4}, {1, 8 * S * 4}, {2, 8 * S * 4}});
    EXPECT_EQ(session.Analysis(2).phase, TPhase::None);
    ASSERT_TRUE(WaitFor([&] {
        const TDiscSession::TAnalysis a = session.Analysis(0);
        return a.phase == TPhase::Reading && a.fraction > 0.2;
    }));
    TTrackChoice choice;
    choice.startFrame = S;
    choice.frames = S;
    session.Listen(1, choice);
    ASSERT_TRUE(
        WaitFor([&] { return session.Preview().phase == TDiscSession::TPreview::TPhase::Ready; }));
    EXPECT_NE(session.Analysis(0).phase, TPhase::Done) << "the segment waited for the analysis";
    session.Stop();

    ASSERT_TRUE(WaitFor([&] { return session.Analysis(1).phase == TPhase::Done; }));
    for (int row : {0, 1}) {
        SCOPED_TRACE(row);
        const TDiscSession::TAnalysis a = session.Analysis(row);
        ASSERT_EQ(a.phase, TPhase::Done);
        ASSERT_NE(a.result, nullptr);
        EXPECT_EQ(a.fraction, 1);
        ExpectSame(*a.result, AnalyseWhole(drive_->tracks[static_cast<size_t>(row)], 8 * S));
    }
    EXPECT_EQ(session.Analysis(2).phase, TPhase::None);
    // Asked again, a track analysed is not read again.
    const int streams = drive_->streamsCreated;
    session.Analyse({{0, 8 * S * 4}});
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(drive_->streamsCreated, streams);
    EXPECT_EQ(drive_->streamsOpen, 0);
}

// Stopped, the rows not done go back to not asked; asked again, the analysis goes on and ends as
// one pass would. Another disc in the drive is not analysed at all.
TEST_F(DiscSessionTest, StoppedAnalysisGoesOnWhenAskedAgainAndAnotherDiscIsNotRead) {
    TDiscSession session(request_);
    session.Analyse({{0, 8 * S * 4}, {1, 8 * S * 4}});
    ASSERT_TRUE(WaitFor([&] { return session.Analysis(0).fraction > 0.2; }));
    session.StopAnalysis();
    EXPECT_EQ(session.Analysis(0).phase, TPhase::None);
    EXPECT_EQ(session.Analysis(1).phase, TPhase::None);
    session.Analyse({{0, 8 * S * 4}});
    ASSERT_TRUE(WaitFor([&] { return session.Analysis(0).phase == TPhase::Done; }));
    ExpectSame(*session.Analysis(0).result, AnalyseWhole(drive_->tracks[0], 8 * S));

    // A disc of other lengths in the drive: the rows asked go back to not asked, unread.
    drive_->tracks[1].pcm.resize(drive_->tracks[1].pcm.size() + 4 * S * 4);
    const int streams = drive_->streamsCreated;
    session.Analyse({{1, 8 * S * 4}});
    ASSERT_TRUE(WaitFor([&] { return session.Analysis(1).phase == TPhase::None; }));
    EXPECT_EQ(drive_->streamsCreated, streams);
}

// The auto pick keeps the analysis its reading gives, and a track analysed for the segment's
// length is not read again, by the pick or by the analysis; ▶ in the mode auto starts where the
// analysis says the segment starts (where the strip puts it).
TEST_F(DiscSessionTest, TheAutoPickAndTheAnalysisShareOneReading) {
    request_.startMode = audio::TStartMode::Auto;
    TDiscSession session(request_);
    const int64_t eight = 8 * S * 4;
    auto pick = [&](const std::vector<std::pair<int, int64_t>>& rows) {
        session.PickStarts(rows);
        EXPECT_TRUE(WaitFor([&] { return !session.AutoPick().running; }));
        return session.AutoPick();
    };
    TDiscSession::TAutoPick picked = pick({{0, eight}, {1, eight}});
    ASSERT_TRUE(picked.finished) << picked.problem;
    EXPECT_EQ(drive_->streamsCreated, 2);
    for (int row : {0, 1}) {
        SCOPED_TRACE(row);
        const TDiscSession::TAnalysis a = session.Analysis(row);
        ASSERT_EQ(a.phase, TPhase::Done);
        EXPECT_EQ(a.segmentBytes, eight);
        ExpectSame(*a.result, AnalyseWhole(drive_->tracks[static_cast<size_t>(row)], 8 * S));
        EXPECT_EQ(picked.found[static_cast<size_t>(row)].second, a.modeStart);
    }
    session.Analyse({{0, eight}, {1, eight}});
    EXPECT_EQ(session.Analysis(0).phase, TPhase::Done);
    EXPECT_EQ(pick({{0, eight}, {1, eight}}).found, picked.found);
    EXPECT_EQ(drive_->streamsCreated, 2) << "a track analysed was read again";
    // Another length is another analysis: that track is read again, once.
    pick({{1, eight / 2}});
    pick({{1, eight / 2}});
    EXPECT_EQ(drive_->streamsCreated, 3);
    EXPECT_EQ(session.Analysis(1).segmentBytes, eight / 2);

    session.Listen(0, TTrackChoice{});
    ASSERT_TRUE(
        WaitFor([&] { return session.Preview().phase == TDiscSession::TPreview::TPhase::Ready; }));
    EXPECT_EQ(session.Preview().startFrame, session.Analysis(0).modeStart);
    EXPECT_EQ(session.Preview().bytes, *session.Analysis(0).modeFrames * 4);
}
