#include "cdaudio/drive/WatchedCdDrive.h"

#include "cdaudio/drive/CdWait.h"
#include "platform/Translate.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

using Clock = std::chrono::steady_clock;

// What the caller and the drive's thread share. The drive itself is used by the thread alone.
struct WatchedCdDrive::Shared {
    std::mutex mutex;
    // To the thread: a task, a poll asked for, or the end.
    std::condition_variable wake;
    // From the thread: a task done, a poll done, the thread ended.
    std::condition_variable done;
    std::unique_ptr<CdDrive> drive;
    std::chrono::milliseconds interval;
    std::deque<std::function<void()>> tasks;
    bool stop = false;
    bool finished = false;
    bool pollWanted = true;
    uint64_t pollsStarted = 0;
    uint64_t pollsDone = 0;
    // The last poll's answers; none before the first poll ends.
    std::optional<CdDriveSurvey> survey;
    // What the last OpenTrack saw: the state when it succeeded, why it failed.
    CdDriveState stateAtOpen;
    std::string openFailure;

    // The thread's body: tasks first, a poll when one is due or asked for.
    void Run() {
        std::unique_lock lock(mutex);
        auto nextPoll = Clock::now();
        while (!stop) {
            if (!tasks.empty()) {
                std::function<void()> task = std::move(tasks.front());
                tasks.pop_front();
                lock.unlock();
                task();
                task = nullptr;
                lock.lock();
                continue;
            }
            if (pollWanted || Clock::now() >= nextPoll) {
                pollWanted = false;
                const uint64_t number = ++pollsStarted;
                lock.unlock();
                CdDriveSurvey answer = drive->Survey();
                lock.lock();
                survey = std::move(answer);
                pollsDone = number;
                nextPoll = Clock::now() + interval;
                done.notify_all();
                continue;
            }
            wake.wait_until(lock, nextPoll);
        }
        // The drive and what was left to do go on this thread: nothing else touches the device.
        std::deque<std::function<void()>> left = std::move(tasks);
        lock.unlock();
        left.clear();
        drive.reset();
        lock.lock();
        finished = true;
        done.notify_all();
    }

    // Waits in slices, calling the wait hook between them, until ready() holds (asked under the
    // lock); false when the hook gave up first.
    template <class Ready> bool Wait(Ready&& ready) {
        for (;;) {
            {
                std::unique_lock lock(mutex);
                if (done.wait_for(lock, CdWaitSlice, ready)) {
                    return true;
                }
            }
            if (!CdWaitGoesOn()) {
                return false;
            }
        }
    }

    // Runs work(drive) on the thread and waits for its answer; none when the wait gave up (the
    // answer is then dropped on the thread).
    template <class Result> std::optional<Result> Call(std::function<Result(CdDrive&)> work) {
        struct Job {
            std::optional<Result> result;
            bool done = false;
        };
        auto job = std::make_shared<Job>();
        {
            std::lock_guard lock(mutex);
            tasks.push_back([this, job, work = std::move(work)] {
                Result result = work(*drive);
                std::lock_guard lock(mutex);
                job->result = std::move(result);
                job->done = true;
                done.notify_all();
            });
        }
        wake.notify_all();
        if (!Wait([&] { return job->done; })) {
            // What the request brings (an open stream) is let go of on the thread too.
            Post([job] { job->result.reset(); });
            return std::nullopt;
        }
        std::lock_guard lock(mutex);
        return std::move(job->result);
    }

    // Runs work on the thread without waiting for it.
    void Post(std::function<void()> work) {
        {
            std::lock_guard lock(mutex);
            tasks.push_back(std::move(work));
        }
        wake.notify_all();
    }

    // Waits for a poll that begins after the call.
    bool Settle() {
        uint64_t target = 0;
        {
            std::lock_guard lock(mutex);
            target = pollsStarted + 1;
            pollWanted = true;
        }
        wake.notify_all();
        return Wait([&] { return pollsDone >= target; });
    }
};

namespace {

// A track stream read on the drive's thread: each read is one request to it.
class WatchedTrackStream : public CdTrackStream {
  public:
    WatchedTrackStream(std::shared_ptr<WatchedCdDrive::Shared> shared,
                       std::shared_ptr<CdTrackStream> stream)
        : CdTrackStream(stream->Length()), shared_(std::move(shared)), stream_(std::move(stream)) {}
    ~WatchedTrackStream() override {
        // The stream lets go of the device on the drive's thread, after any read still running.
        shared_->Post([stream = std::move(stream_)]() mutable { stream.reset(); });
    }

    CdReadReport ReadReport() const override { return report_; }
    // On the drive's thread, before the reads asked after it.
    void LimitReads(QWORD end) override {
        shared_->Post([stream = stream_, end] { stream->LimitReads(end); });
    }

  protected:
    bool ReadAt(QWORD position, uint8_t* buffer, DWORD count) override {
        struct Answer {
            std::vector<uint8_t> data;
            bool ok = false;
            CdReadReport report;
        };
        // The bytes arrive in a buffer of the request's own: one the caller gave up on is never
        // written to.
        const std::optional<Answer> answer =
            shared_->Call<Answer>([stream = stream_, position, count](CdDrive&) {
                Answer a;
                a.data.resize(count);
                a.ok = stream->SetPosition(position) && stream->Read(a.data.data(), count) == count;
                a.report = stream->ReadReport();
                return a;
            });
        if (!answer) {
            return false;
        }
        report_ = answer->report;
        if (answer->ok) {
            std::copy(answer->data.begin(), answer->data.end(), buffer);
        }
        return answer->ok;
    }

  private:
    std::shared_ptr<WatchedCdDrive::Shared> shared_;
    std::shared_ptr<CdTrackStream> stream_;
    CdReadReport report_;
};

} // namespace

WatchedCdDrive::WatchedCdDrive(std::unique_ptr<CdDrive> drive, std::chrono::milliseconds interval)
    : shared_(std::make_shared<Shared>()), description_(drive->Description()) {
    shared_->drive = std::move(drive);
    shared_->interval = interval;
    // The thread holds the shared state: a drive that hangs outlives this object safely.
    std::thread([shared = shared_] { shared->Run(); }).detach();
}

WatchedCdDrive::~WatchedCdDrive() {
    std::unique_lock lock(shared_->mutex);
    shared_->stop = true;
    shared_->wake.notify_all();
    // A thread between requests ends at once; one stuck in a request is left to end after it.
    shared_->done.wait_for(lock, std::chrono::milliseconds(300),
                           [this] { return shared_->finished; });
}

uint64_t WatchedCdDrive::Polls() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->pollsDone;
}

CdDriveSurvey WatchedCdDrive::Survey() {
    std::lock_guard lock(shared_->mutex);
    if (shared_->survey) {
        return *shared_->survey;
    }
    CdDriveSurvey unknown;
    unknown.status = {CdState::NotReady,
                      Translate("WatchedCdDrive", "привод ещё не ответил на первый запрос")};
    return unknown;
}

bool WatchedCdDrive::IsReady() {
    return Survey().state.ready;
}

bool WatchedCdDrive::DoorIsOpen() {
    return Survey().state.doorOpen;
}

DWORD WatchedCdDrive::TrackCount() {
    return Survey().state.trackCount;
}

DWORD WatchedCdDrive::TrackLength(DWORD track) {
    const CdDriveSurvey survey = Survey();
    return track < survey.state.lengths.size() ? survey.state.lengths[track] : CdFailure;
}

CdDiscText WatchedCdDrive::DiscText() {
    return Survey().text;
}

CdDriveStatus WatchedCdDrive::Status() {
    return Survey().status;
}

std::optional<CdDiscLayout> WatchedCdDrive::Layout() {
    return Survey().layout;
}

bool WatchedCdDrive::Settle() {
    return shared_->Settle();
}

std::unique_ptr<CdTrackStream> WatchedCdDrive::OpenTrack(DWORD track) {
    struct Opened {
        std::shared_ptr<CdTrackStream> stream;
        CdDriveState state;
        std::string failure;
    };
    std::optional<Opened> opened = shared_->Call<Opened>([track](CdDrive& drive) {
        Opened o;
        o.stream = drive.OpenTrack(track);
        if (o.stream) {
            o.state = drive.StateAtOpen();
        } else {
            o.failure = drive.OpenFailure();
        }
        return o;
    });
    {
        std::lock_guard lock(shared_->mutex);
        // A wait given up on is the waiter's own doing: the drive has nothing to say about it.
        shared_->openFailure = opened ? opened->failure : std::string();
        if (!opened || !opened->stream) {
            return nullptr;
        }
        shared_->stateAtOpen = opened->state;
    }
    return std::make_unique<WatchedTrackStream>(shared_, std::move(opened->stream));
}

CdDriveState WatchedCdDrive::StateAtOpen() {
    std::lock_guard lock(shared_->mutex);
    return shared_->stateAtOpen;
}

std::string WatchedCdDrive::OpenFailure() {
    std::lock_guard lock(shared_->mutex);
    return shared_->openFailure;
}

bool WatchedCdDrive::Eject() {
    const std::optional<bool> ejected =
        shared_->Call<bool>([](CdDrive& drive) { return drive.Eject(); });
    return ejected && *ejected && Settle();
}
