#pragma once
// Plays one segment of a track of the disc in a drive through the sound output, one at a time.
// The track is read in small slices on the window's thread (at most SliceBytes between two turns
// of the event loop), only as far ahead as the output takes, so the window stays responsive; the
// track's stream is closed as soon as the segment is read, so the drive answers for itself again.

#include "app/SoundOutput.h"
#include "cdaudio/Bass.h"

#include <QObject>

#include <memory>
#include <string>
#include <vector>

class QTimer;

class TSegmentPlayer : public QObject {
    Q_OBJECT
  public:
    // The most read from the track in one turn of the event loop: 0.1 s of audio.
    static constexpr int64_t SliceBytes = 17640;

    explicit TSegmentPlayer(QObject* parent = nullptr);
    ~TSegmentPlayer() override;

    // Stops what is playing, then plays bytes of the track (from 0) from start (bytes into the
    // track, both whole frames); a segment that runs past the track's end ends there. False, with
    // a sentence for the user in problem, when there is no sound output or the track cannot be
    // opened. The first slice goes to the output at once when it has room, else at the next turn.
    bool Play(DWORD drive, DWORD track, int64_t start, int64_t bytes, std::string& problem);
    // Stops at once; no Finished.
    void Stop();
    bool Playing() const { return output_ != nullptr; }
    // The track playing (from 0), -1 when none.
    int PlayingTrack() const { return Playing() ? static_cast<int>(track_) : -1; }

  signals:
    // The segment has been played to its end, or its reading failed (problem says why, else empty).
    void Finished(const QString& problem);

  private:
    // Reads what the output takes now, up to one slice; ends the playing when all is played.
    void Feed();
    void CloseStream();

    QTimer* timer_;
    std::unique_ptr<TSoundOutput> output_;
    HSTREAM stream_ = 0;
    DWORD track_ = 0;
    int64_t left_ = 0; // bytes of the segment still to read
    std::vector<uint8_t> buffer_;
};
