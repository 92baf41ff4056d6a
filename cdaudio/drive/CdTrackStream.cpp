/*
 * Keeps the read position of a track stream. Each read is clamped to the bytes left in the track
 * before the subclass's ReadAt is asked for them.
 */
#include "cdaudio/drive/CdTrackStream.h"

#include <algorithm>

bool CdTrackStream::SetPosition(QWORD position) {
    if (position > length_) {
        position_ = length_;
        return false;
    }
    position_ = position;
    return true;
}

DWORD CdTrackStream::Read(void* buffer, DWORD length) {
    if (buffer == nullptr && length > 0) {
        return 0xFFFFFFFF;
    }
    // 0xFFFFFFFF is the error answer, so one read never delivers that many bytes.
    const QWORD count = std::min<QWORD>({length, length_ - position_, 0xFFFFFFFE});
    if (count == 0) {
        return 0;
    }
    // A failed ReadAt leaves the position where it was.
    if (!ReadAt(position_, static_cast<uint8_t*>(buffer), static_cast<DWORD>(count))) {
        return 0xFFFFFFFF;
    }
    position_ += count;
    return static_cast<DWORD>(count);
}
