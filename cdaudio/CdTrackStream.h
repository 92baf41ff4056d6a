#pragma once
// A decode-only stream of one audio track: a read position over the track's PCM (44100 Hz,
// 16-bit, stereo, little-endian) and reads in blocks from there. Each drive kind supplies the
// bytes; the position and the clamping to the track are kept here, once for all of them.

#include "cdaudio/Bass.h"

#include <cstdint>

class CdTrackStream {
  public:
    virtual ~CdTrackStream() = default;
    CdTrackStream(const CdTrackStream&) = delete;
    CdTrackStream& operator=(const CdTrackStream&) = delete;

    // Moves to a byte offset into the track. An offset past the track's end fails and leaves the
    // stream at its end, so the next read delivers nothing rather than the wrong audio.
    bool SetPosition(QWORD position);
    // Places up to length bytes from the position into buffer and moves past them: fewer at the
    // track's end, 0 once there, 0xFFFFFFFF when the bytes cannot be had.
    DWORD Read(void* buffer, DWORD length);

    QWORD Length() const { return length_; }
    QWORD Position() const { return position_; }

  protected:
    explicit CdTrackStream(QWORD length) : length_(length) {}
    // Fills count bytes of the track's PCM from byte offset position (within the track).
    virtual bool ReadAt(QWORD position, uint8_t* buffer, DWORD count) = 0;

  private:
    QWORD length_;
    QWORD position_ = 0;
};
