#pragma once
// A track stream over a medium read in whole 2352-byte sectors (a drive or a disc image). Whole
// sectors go straight into the caller's buffer; a sector cut by the position or by the end of a
// read is read once into a side buffer and kept, so reads of any size cost one pass over the
// sectors.

#include "cdaudio/drive/CdTrackStream.h"

#include <array>
#include <cstdint>

inline constexpr DWORD CdSectorBytes = 2352;

class SectorTrackStream : public CdTrackStream {
  protected:
    // firstSector: the medium's address of the track's first sector; sectors: its length.
    SectorTrackStream(int32_t firstSector, uint32_t sectors)
        : CdTrackStream(QWORD{sectors} * CdSectorBytes), firstSector_(firstSector) {}

    // Reads count whole sectors from a medium address into buffer, PCM little-endian.
    virtual bool ReadSectors(int32_t sector, uint32_t count, uint8_t* buffer) = 0;

    bool ReadAt(QWORD position, uint8_t* buffer, DWORD count) final;

  private:
    int32_t firstSector_;
    std::array<uint8_t, CdSectorBytes> partial_{};
    int64_t partialSector_ = -1;
};
