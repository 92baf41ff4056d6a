#pragma once
// A drive watched on a thread of its own, so that no call waits on the device unless it must.
// The thread polls the drive every interval (a status request while a disc stays in; the TOC and
// CD-TEXT after a change) and keeps what it saw; the status queries answer from that at once. A
// drive not polled yet answers "not ready" (the window shows it as being analysed). Everything
// that touches the device (polls, TOC, eject, opening tracks, reads) runs on that one thread, so
// the device is never used from two threads at once.
//
// The calls that must have the device (Settle, OpenTrack, a stream's reads, Eject) wait for the
// thread in slices (CdWait.h), calling the wait hook between them; when it gives up, the call
// fails at once and the thread finishes the request on its own, its answer thrown away. A drive
// that hangs never holds up its owner: the destructor waits a moment for the thread, then leaves
// it to end after its request, with the drive it still uses.

#include "cdaudio/drive/CdDrive.h"

#include <chrono>
#include <cstdint>
#include <memory>

class WatchedCdDrive : public CdDrive {
  public:
    // How often a drive is polled, unless told otherwise.
    static constexpr std::chrono::milliseconds DefaultInterval{250};

    // Starts the drive's thread; its first poll begins at once.
    WatchedCdDrive(std::unique_ptr<CdDrive> drive, std::chrono::milliseconds interval);
    ~WatchedCdDrive() override;
    WatchedCdDrive(const WatchedCdDrive&) = delete;
    WatchedCdDrive& operator=(const WatchedCdDrive&) = delete;

    std::string Description() const override { return description_; }
    bool IsReady() override;
    bool DoorIsOpen() override;
    DWORD TrackCount() override;
    DWORD TrackLength(DWORD track) override;
    CdDiscText DiscText() override;
    CdDriveStatus Status() override;
    std::optional<CdDiscLayout> Layout() override;
    CdDriveSurvey Survey() override;
    // Waits for the thread; null when the wait gave up. The stream's reads wait the same way and
    // fail when the wait gives up.
    std::unique_ptr<CdTrackStream> OpenTrack(DWORD track) override;
    CdDriveState StateAtOpen() override;
    std::string OpenFailure() override;
    // Waits for the tray to open and for a poll after it, so that the state shows the open tray.
    bool Eject() override;
    // Waits for a poll that begins after the call; false when the wait gave up.
    bool Settle() override;

    bool AnswersAnyThread() const override { return true; }

    // The polls finished so far.
    uint64_t Polls() const;

    struct Shared;

  private:
    std::shared_ptr<Shared> shared_;
    std::string description_;
};
