#pragma once
// In-memory drives for tests. Installed before BASS_Init (cdaudio/CdTestSetup.h), they take the
// place of the real drives (disc images from VOZODAZ_DISC_IMAGES are still listed after them). A
// test keeps its shared pointers and changes a drive's state between calls to script disc arrival,
// an open tray or odd answers of the drive.

#include "cdaudio/drive/CdDrive.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct CdTestTrack {
    // The track's PCM: what a stream of it delivers, byte for byte.
    std::vector<uint8_t> pcm;
    // Whether it is a data track (no stream, length -1).
    bool data = false;
    // The track's CD-TEXT.
    std::string title;
    std::string performer;
};

struct CdTestDrive {
    std::string description = "Test drive";
    bool ready = true;
    bool doorOpen = false;
    // When set, BASS_CD_GetTracks answers this instead of tracks.size() (0xFFFFFFFF, negatives...).
    bool overrideTrackCount = false;
    uint32_t trackCount = 0;
    // When non-empty, BASS_CD_GetTrackLength answers these (by track) instead of the PCM sizes.
    std::vector<uint32_t> reportedLengths;
    std::vector<CdTestTrack> tracks;
    // The disc's CD-TEXT; with these and every track's empty the disc carries none.
    std::string title;
    std::string performer;
    // Whether the drive gives the disc's layout: its tracks one after another from sector 0, each
    // as many sectors as its PCM fills (at least one), the first numbered 1.
    bool layout = true;
    // When set, the drive's status is this (a permission problem, a vanished device...) instead
    // of what ready and doorOpen give.
    std::optional<CdDriveStatus> status;
    // When set, no audio track's stream opens, and this is why (a drive that lists a disc but
    // cannot be read).
    std::optional<std::string> openFailure;
    // Milliseconds every read of a track stream takes, as on a slow drive (0: none).
    int readDelayMs = 0;

    // Counters a test may read: how often the drive was asked. While one of the drive's track
    // streams is open, the status calls answer from the state seen when it opened and do not
    // reach the drive (nor these counters). A stream reads the track's live PCM and fails (-1)
    // once the drive is no longer ready or the track is gone.
    int isReadyCalls = 0;
    int getTracksCalls = 0;
    int streamsCreated = 0;
    int streamsOpen = 0;
    // Trays opened through CdEject; each also opens the tray and takes the disc out.
    int ejects = 0;
};

// A read of count sectors from a medium address into buffer, in the medium's byte order; returns
// the sectors read (fewer when the read stopped early) or a negative number on failure. The buffer
// may be null (a read only to move the drive's head).
using CdSourceRead = std::function<long(int32_t sector, long count, uint8_t* buffer)>;
// Stands between the paranoia reader and its source for every read it makes of the medium: gets
// the real read and returns what the reader is to see. Tests make chosen sectors fail or come back
// different this way. An empty filter (the default) takes it away.
using CdSourceFilter =
    std::function<long(int32_t sector, long count, uint8_t* buffer, const CdSourceRead& read)>;
void CdSetSourceFilter(CdSourceFilter filter);
