#pragma once
// One CD drive as the CD layer sees it: a real drive, a disc image or an in-memory test drive.
// Tracks count from 0; a data track has no stream and its length is 0xFFFFFFFF.

#include "cdaudio/drive/CdText.h"
#include "cdaudio/drive/CdTrackStream.h"
#include "cdaudio/drive/CdTypes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

inline constexpr DWORD CdFailure = 0xFFFFFFFF;

// What the status queries of a drive answer while one of its track streams is open.
struct CdDriveState {
    bool ready = false;
    bool doorOpen = false;
    DWORD trackCount = CdFailure;
    // Length in bytes by track (CdFailure for a data track); tracks past the end answer CdFailure.
    std::vector<DWORD> lengths;
};

// What a drive can do now. Everything but Ready says why no disc can be read.
enum class CdState {
    Ready,        // a disc is in and can be read
    TrayOpen,     // the tray is open
    NoDisc,       // the tray is closed and empty
    NotReady,     // a disc is going in, or the drive is busy
    NotAudio,     // the disc has no audio track or no readable table of contents
    NoPermission, // the user may not open the device
    NoDevice,     // the device node is gone
    Unusable,     // anything else: not a CD drive, a disc image that does not open...
};

struct CdDriveStatus {
    CdState state = CdState::Unusable;
    // One sentence for the user (through the translation hook), empty when ready.
    std::string reason;
};

// Where a disc's tracks lie, as the table of contents says: what identifies a disc.
struct CdLayoutTrack {
    int32_t firstSector = 0; // logical block address, from the end of the lead-in
    bool audio = false;
    bool operator==(const CdLayoutTrack&) const = default;
};
struct CdDiscLayout {
    DWORD firstTrack = 1; // the disc's number of its first track
    std::vector<CdLayoutTrack> tracks;
    int32_t leadOut = 0; // first sector after the last track
    bool operator==(const CdDiscLayout&) const = default;
};

// Everything the status queries of a drive answer, gathered in one go: what a drive's watcher
// keeps of it between polls.
struct CdDriveSurvey {
    CdDriveStatus status; // as Status() answers
    // As IsReady() and DoorIsOpen() answer; with the disc's track count and lengths when ready.
    CdDriveState state;
    CdDiscText text;
    std::optional<CdDiscLayout> layout;
};

class CdDrive {
  public:
    virtual ~CdDrive() = default;

    virtual std::string Description() const = 0;
    virtual bool IsReady() = 0;
    virtual bool DoorIsOpen() = 0;
    // Track count of the disc (audio and data), CdFailure without a readable disc.
    virtual DWORD TrackCount() = 0;
    // Length in bytes of an audio track's PCM; CdFailure for a data track or no such track.
    virtual DWORD TrackLength(DWORD track) = 0;
    // A stream of an audio track at its start; null without a disc, for a data track or for no
    // such track.
    virtual std::unique_ptr<CdTrackStream> OpenTrack(DWORD track) = 0;
    // The disc state the drive saw when OpenTrack last succeeded, without asking the drive again.
    virtual CdDriveState StateAtOpen() = 0;
    // Why OpenTrack last failed, one sentence through the translation hook; empty when the drive
    // cannot tell (its state then says why).
    virtual std::string OpenFailure() { return {}; }
    // The CD-TEXT of the disc in the drive; empty without a disc or when it carries none.
    virtual CdDiscText DiscText() = 0;
    // Asks the drive what it can do now; by default from IsReady and DoorIsOpen.
    virtual CdDriveStatus Status();
    // Opens the tray; false when the drive has none or it did not open.
    virtual bool Eject() { return false; }
    // The disc's layout; null without a readable disc or where the drive has none to give.
    virtual std::optional<CdDiscLayout> Layout() { return std::nullopt; }
    // Waits until the answers above are the drive's state at the time of the call or later (for a
    // drive watched on a thread); false when the wait gave up. Drives asked directly have nothing
    // to wait for.
    virtual bool Settle() { return true; }
    // Asks all of the above at once; by default through the calls above, one by one.
    virtual CdDriveSurvey Survey();
    // The files the disc is read from (a disc image's own files); none for a real drive.
    virtual std::vector<std::string> Files() const { return {}; }
    // Whether the drive may be asked from any thread at once and waits for its device by itself
    // (a drive watched on a thread of its own). Other drives are files or memory: the CD layer
    // asks them one call at a time, under its lock.
    virtual bool AnswersAnyThread() const { return false; }
};
