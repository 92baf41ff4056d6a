#pragma once
// The table of contents of a disc as the CD layer uses it: per track (counted from 0, the disc's
// first track number + index) its first sector, its length in sectors and whether it is audio.

#include "cdaudio/drive/CdDrive.h"

#include <cdio/cdio.h>

#include <cstdint>
#include <optional>
#include <vector>

struct CdTocTrack {
    int32_t firstSector = 0;
    uint32_t sectors = 0;
    bool audio = false;
};

class CdToc {
  public:
    // Reads the TOC from an open disc or image. A track ends where the next begins, or before the
    // next one's pregap when that is a data track, and a data track after a session gap (CD-Extra)
    // also leaves the gap out; no track runs past sectorLimit (the image's size in sectors) when
    // given. Null when the medium has no readable TOC.
    static std::optional<CdToc> Read(CdIo_t* cdio, std::optional<int64_t> sectorLimit);
    // A TOC of the given tracks, read from an image by our own reader.
    static CdToc FromTracks(std::vector<CdTocTrack> tracks, DWORD firstTrack, int32_t leadOut);

    DWORD Count() const { return static_cast<DWORD>(tracks_.size()); }
    // Bytes of an audio track's PCM; CdFailure for a data track or no such track.
    DWORD Length(DWORD track) const;
    // The audio track, or null for a data track or no such track.
    const CdTocTrack* Audio(DWORD track) const;
    // The state of a ready disc with this TOC.
    CdDriveState State() const;
    // Track numbers, first sectors and the lead-out, as the disc gives them.
    CdDiscLayout Layout() const;

  private:
    std::vector<CdTocTrack> tracks_;
    DWORD firstTrack_ = 1;
    int32_t leadOut_ = 0;
};
