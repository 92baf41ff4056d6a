// A drive watched on a thread of its own (WatchedCdDrive): its answers are those of its last poll,
// every request to the drive runs on that one thread, a wait gives up when the wait hook says so,
// and a drive stuck in a request neither holds up its owner nor is destroyed under its thread.

#include "cdaudio/drive/CdWait.h"
#include "cdaudio/drive/TestCdDrive.h"
#include "cdaudio/drive/WatchedCdDrive.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace {

// What the test sees of the drive under the watcher: the threads that used it, a gate that holds
// its requests (a drive that hangs), and the thread it was destroyed on.
struct Probe {
    std::mutex mutex;
    std::condition_variable opened;
    bool held = false;
    std::set<std::thread::id> threads;
    bool destroyed = false;
    std::thread::id destroyedOn;

    void Enter() {
        std::unique_lock lock(mutex);
        threads.insert(std::this_thread::get_id());
        opened.wait(lock, [this] { return !held; });
    }
    void Hold(bool hold) {
        std::lock_guard lock(mutex);
        held = hold;
        opened.notify_all();
    }
};

// A stream whose reads note their thread.
class ProbedStream : public CdTrackStream {
  public:
    ProbedStream(std::unique_ptr<CdTrackStream> stream, std::shared_ptr<Probe> probe)
        : CdTrackStream(stream->Length()), stream_(std::move(stream)), probe_(std::move(probe)) {}

  protected:
    bool ReadAt(QWORD position, uint8_t* buffer, DWORD count) override {
        probe_->Enter();
        return stream_->SetPosition(position) && stream_->Read(buffer, count) == count;
    }

  private:
    std::unique_ptr<CdTrackStream> stream_;
    std::shared_ptr<Probe> probe_;
};

class ProbedDrive : public TestCdDrive {
  public:
    ProbedDrive(std::shared_ptr<CdTestDrive> drive, std::shared_ptr<Probe> probe)
        : TestCdDrive(std::move(drive)), probe_(std::move(probe)) {}
    ~ProbedDrive() override {
        std::lock_guard lock(probe_->mutex);
        probe_->destroyed = true;
        probe_->destroyedOn = std::this_thread::get_id();
    }
    CdDriveSurvey Survey() override {
        probe_->Enter();
        return TestCdDrive::Survey();
    }
    std::unique_ptr<CdTrackStream> OpenTrack(DWORD track) override {
        probe_->Enter();
        auto stream = TestCdDrive::OpenTrack(track);
        return stream ? std::make_unique<ProbedStream>(std::move(stream), probe_) : nullptr;
    }
    bool Eject() override {
        probe_->Enter();
        return TestCdDrive::Eject();
    }

  private:
    std::shared_ptr<Probe> probe_;
};

std::shared_ptr<CdTestDrive> TwoTracks() {
    auto drive = std::make_shared<CdTestDrive>();
    for (uint8_t k = 1; k <= 2; ++k) {
        CdTestTrack track;
        track.pcm.assign(4 * 588, k);
        drive->tracks.push_back(track);
    }
    return drive;
}

// The watcher polls only when asked (Settle) in these tests.
constexpr std::chrono::hours Never{1};

} // namespace

TEST(WatchedDriveTest, AnswersFromTheLastPollAndUsesTheDriveOnOneThreadOnly) {
    auto record = TwoTracks();
    auto probe = std::make_shared<Probe>();
    {
        WatchedCdDrive drive(std::make_unique<ProbedDrive>(record, probe), Never);
        ASSERT_TRUE(drive.Settle());
        EXPECT_TRUE(drive.IsReady());
        EXPECT_EQ(drive.TrackCount(), 2u);
        EXPECT_EQ(drive.TrackLength(1), 4u * 588);

        // The tray opens: the answers stay those of the last poll until the next one.
        record->ready = false;
        record->doorOpen = true;
        EXPECT_TRUE(drive.IsReady());
        ASSERT_TRUE(drive.Settle());
        EXPECT_FALSE(drive.IsReady());
        EXPECT_TRUE(drive.DoorIsOpen());
        EXPECT_EQ(drive.Status().state, CdState::TrayOpen);
        EXPECT_EQ(drive.TrackCount(), CdFailure);

        record->ready = true;
        record->doorOpen = false;
        ASSERT_TRUE(drive.Settle());
        auto stream = drive.OpenTrack(1);
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(drive.StateAtOpen().trackCount, 2u);
        uint8_t bytes[8] = {};
        ASSERT_EQ(stream->Read(bytes, sizeof bytes), sizeof bytes);
        EXPECT_EQ(bytes[7], 2);
        stream.reset();
        // The eject is seen by the time it returns.
        EXPECT_TRUE(drive.Eject());
        EXPECT_TRUE(drive.DoorIsOpen());
    }
    std::lock_guard lock(probe->mutex);
    EXPECT_EQ(probe->threads.size(), 1u);
    EXPECT_EQ(probe->threads.count(std::this_thread::get_id()), 0u);
    EXPECT_TRUE(probe->destroyed);
    EXPECT_NE(probe->destroyedOn, std::this_thread::get_id());
}

// A thread's wait behaviour: its base runs at every slice, the cancels of the scopes on top of it
// end the wait while they live, and another thread has neither.
TEST(WatchedDriveTest, AWaitRunsTheThreadsBaseAndTheCancelsOfItsScopes) {
    int base = 0;
    const CdWaitHook before = SetCdWaitHook([&] {
        ++base;
        return true;
    });
    EXPECT_TRUE(CdWaitGoesOn());
    EXPECT_EQ(base, 1);
    bool cancelled = false;
    {
        const CdScopedWaitHook job([&] { return !cancelled; });
        {
            bool closed = false;
            const CdScopedWaitHook dialog([&] { return !closed; });
            EXPECT_TRUE(CdWaitGoesOn());
            closed = true;
            EXPECT_FALSE(CdWaitGoesOn());
        }
        EXPECT_TRUE(CdWaitGoesOn()) << "the dialog's cancel went with its scope";
        cancelled = true;
        EXPECT_FALSE(CdWaitGoesOn());
        bool elsewhere = false;
        std::thread([&] { elsewhere = CdWaitGoesOn(); }).join();
        EXPECT_TRUE(elsewhere) << "another thread waits by its own behaviour";
    }
    EXPECT_TRUE(CdWaitGoesOn());
    EXPECT_EQ(base, 6) << "the base runs at every slice";
    SetCdWaitHook(before);
}

TEST(WatchedDriveTest, AWaitGivesUpWhenTheHookSaysSoAndAHungDriveHoldsNothingUp) {
    auto probe = std::make_shared<Probe>();
    probe->Hold(true);
    auto drive =
        std::make_unique<WatchedCdDrive>(std::make_unique<ProbedDrive>(TwoTracks(), probe), Never);
    // Not polled yet: not ready, being analysed.
    EXPECT_FALSE(drive->IsReady());
    EXPECT_FALSE(drive->DoorIsOpen());
    EXPECT_EQ(drive->Status().state, CdState::NotReady);
    EXPECT_EQ(drive->TrackCount(), CdFailure);
    {
        int calls = 0;
        const CdScopedWaitHook hook([&] { return ++calls < 3; });
        EXPECT_FALSE(drive->Settle());
        EXPECT_EQ(calls, 3);
        calls = 0;
        EXPECT_EQ(drive->OpenTrack(0), nullptr);
        EXPECT_EQ(calls, 3);
        calls = 0;
        EXPECT_FALSE(drive->Eject());
        EXPECT_EQ(calls, 3);
    }
    // Let go of while its thread is stuck: the drive stays alive for the thread and is destroyed
    // on it once its request ends.
    drive.reset();
    {
        std::lock_guard lock(probe->mutex);
        EXPECT_FALSE(probe->destroyed);
    }
    probe->Hold(false);
    for (int i = 0; i < 500; ++i) {
        {
            std::lock_guard lock(probe->mutex);
            if (probe->destroyed)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::lock_guard lock(probe->mutex);
    EXPECT_TRUE(probe->destroyed);
    EXPECT_NE(probe->destroyedOn, std::this_thread::get_id());
}
