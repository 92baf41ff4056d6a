#pragma once
// One track stream of the CD layer, freed however the track's reading ends.

#include "cdaudio/BASSCD.h"

class TTrackStream {
  public:
    TTrackStream(DWORD drive, DWORD track)
        : handle_(BASS_CD_StreamCreate(drive, track, BASS_STREAM_DECODE)) {}
    ~TTrackStream() { Free(); }
    TTrackStream(const TTrackStream&) = delete;
    TTrackStream& operator=(const TTrackStream&) = delete;
    // 0 when the track did not open.
    HSTREAM Handle() const { return handle_; }
    // Lets go of the drive before the track's reading ends: while a stream is open the layer
    // answers for the drive with the state it had when the reading began.
    void Free() {
        if (handle_ != 0)
            BASS_StreamFree(handle_);
        handle_ = 0;
    }

  private:
    HSTREAM handle_;
};
