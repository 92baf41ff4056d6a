/*
 * Splits a read at any byte position into runs of whole sectors, read into the caller's buffer,
 * and cut sectors, copied from partial_, which keeps the last one read for the next small read.
 */
#include "cdaudio/drive/SectorTrackStream.h"

#include <algorithm>
#include <cstring>

bool SectorTrackStream::ReadAt(QWORD position, uint8_t* buffer, DWORD count) {
    while (count > 0) {
        const QWORD sectorIndex = position / CdSectorBytes;
        const DWORD skip = static_cast<DWORD>(position % CdSectorBytes);
        // Example: position 3000, count 5000 takes 1704 bytes of sector 1 from byte 648 through
        // partial_, reads sector 2 whole, then takes 944 bytes of sector 3.
        const auto sector = static_cast<int32_t>(firstSector_ + static_cast<int64_t>(sectorIndex));
        if (skip == 0 && count >= CdSectorBytes) {
            const uint32_t whole = count / CdSectorBytes;
            if (!ReadSectors(sector, whole, buffer)) {
                return false;
            }
            const DWORD bytes = whole * CdSectorBytes;
            buffer += bytes;
            position += bytes;
            count -= bytes;
            continue;
        }
        if (partialSector_ != sector) {
            partialSector_ = -1;
            if (!ReadSectors(sector, 1, partial_.data())) {
                return false;
            }
            partialSector_ = sector;
        }
        const DWORD bytes = std::min(count, CdSectorBytes - skip);
        std::memcpy(buffer, partial_.data() + skip, bytes);
        buffer += bytes;
        position += bytes;
        count -= bytes;
    }
    return true;
}
