#pragma once
// The state behind the BASS_* and BASS_CD_* calls: the drives listed at start-up, the open track
// streams by handle, and the settings tests make before start-up. One instance per process. Real
// drives are watched each on a thread of its own (drive/WatchedCdDrive.h): their status queries
// answer at once from the last poll, and a call that needs the device waits with the calling
// thread's wait behaviour (drive/CdWait.h). Disc images and test drives are files and memory,
// asked directly.
//
// Any thread may call: the window's thread asks for the drives' state while a worker of its
// reads a track. The layer's lock guards its own records and the drives that are files or memory;
// it is never held while a call waits for a drive's thread or a stream reads, so that a status
// query never waits behind a read. A stream is used by one thread at a time (the one that made
// it, or one it was handed to). Init and Free run while no other thread uses the layer.

#include "cdaudio/Bass.h"
#include "cdaudio/drive/CdDrive.h"
#include "cdaudio/drive/CdTestDrives.h"
#include "cdaudio/drive/WatchedCdDrive.h"

#include <chrono>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CdLayer {
  public:
    static CdLayer& Instance();

    // Lists the drives: the test drives when installed, else the real drives (unless turned
    // off), then the disc images named by VOZODAZ_DISC_IMAGES. A second call starts afresh.
    bool Init();
    bool Started() const { return started_; }
    // Closes every stream and forgets the drives.
    void Free();

    const char* Description(DWORD drive) const;
    bool IsReady(DWORD drive);
    bool DoorIsOpen(DWORD drive);
    DWORD TrackCount(DWORD drive);
    DWORD TrackLength(DWORD drive, DWORD track);
    // The disc's CD-TEXT as a BASS_CDID_TEXT block, null when there is none.
    const char* TextBlock(DWORD drive);
    CdDriveStatus Status(DWORD drive);
    bool Eject(DWORD drive);
    std::optional<CdDiscLayout> Layout(DWORD drive);
    std::vector<std::string> Files(DWORD drive);
    // Waits until the drive's answers are its state at the time of the call or later; false when
    // the wait gave up.
    bool Settle(DWORD drive);

    HSTREAM CreateStream(DWORD drive, DWORD track);
    // Why the drive's last CreateStream failed; empty when it did not or the drive cannot tell.
    std::string OpenFailure(DWORD drive) const;
    bool SetPosition(HSTREAM handle, QWORD position);
    DWORD Read(HSTREAM handle, void* buffer, DWORD length);
    bool FreeStream(HSTREAM handle);
    bool ReadReport(HSTREAM handle, CdReadReport& report) const;
    bool LimitReads(HSTREAM handle, QWORD end);

    void InstallTestDrives(std::vector<std::shared_ptr<CdTestDrive>> drives);
    void SetInitFailure(bool fail) { initFailure_ = fail; }
    void UseRealDrives(bool use) { useRealDrives_ = use; }
    void UseDevicePaths(std::vector<std::string> devices) { devicePaths_ = std::move(devices); }
    void ReadImagesThroughParanoia(bool use) { imagesThroughParanoia_ = use; }
    // How often the real drives listed at the next Init are polled (tests shorten or lengthen it).
    void SetPollInterval(std::chrono::milliseconds interval) { pollInterval_ = interval; }
    // The polls of a real drive finished so far (0 for other drives).
    uint64_t Polls(DWORD drive) const;

  private:
    CdLayer() = default;

    struct ListedDrive {
        std::unique_ptr<CdDrive> drive;
        std::string description;
        // While streams of the drive are open, its status queries answer from this state.
        int openStreams = 0;
        CdDriveState stateAtOpen;
        // The block TextBlock answered last.
        std::string textBlock;
        // Why the last CreateStream failed.
        std::string openFailure;
    };
    struct OpenStream {
        std::unique_ptr<CdTrackStream> stream;
        DWORD drive;
    };

    ListedDrive* Find(DWORD drive);
    const ListedDrive* Find(DWORD drive) const;
    CdTrackStream* FindStream(HSTREAM handle);

    mutable std::mutex mutex_;
    bool started_ = false;
    bool initFailure_ = false;
    bool useRealDrives_ = true;
    bool imagesThroughParanoia_ = false;
    std::chrono::milliseconds pollInterval_ = WatchedCdDrive::DefaultInterval;
    std::vector<std::string> devicePaths_;
    std::vector<std::shared_ptr<CdTestDrive>> testDrives_;
    std::vector<ListedDrive> drives_;
    std::map<HSTREAM, OpenStream> streams_;
    HSTREAM lastHandle_ = 0;
};
