#pragma once
// A decode-only stream of one audio track: a read position over the track's PCM (44100 Hz,
// 16-bit, stereo, little-endian) and reads in blocks from there. Each drive kind supplies the
// bytes; the position and the clamping to the track are kept here, once for all of them.

#include "cdaudio/drive/CdTypes.h"

#include <cstdint>
#include <vector>

// What reading a stream went through since it was opened, for the warnings of a job. Streams that
// cannot go wrong this way (images read directly, test drives) report nothing.
struct CdReadReport {
    // A stretch of the track left unverified after the retries: its byte offset into the track
    // and its length in bytes.
    struct Skip {
        QWORD position = 0;
        QWORD bytes = 0;
    };
    // Reads of the medium that failed and were tried again.
    uint32_t readErrors = 0;
    // Places where re-reads disagreed (jitter, dropped or doubled samples) and were set right.
    uint32_t corrections = 0;
    // In track order, adjoining skips joined.
    std::vector<Skip> skips;
    // The reader gave up after this many reads of the medium failed in a row (0: it did not).
    uint32_t gaveUpAfterFailures = 0;
    // Stretches whose place in the track could not be made sure (a drive that lands its reads off,
    // and audio that fits more than one place: silence that ends, a pure tone): they may be a few
    // samples off. In track order, adjoining ones joined; only from a source seen to land off.
    std::vector<Skip> unsure;
};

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

    virtual CdReadReport ReadReport() const { return {}; }
    // The reads from the position on will go no further than byte end of the track: a stream
    // that reads ahead (paranoia, on a drive) reads nothing past it. A read past it later still
    // gives its bytes, at the cost of starting the reading anew there.
    virtual void LimitReads(QWORD /*end*/) {}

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
