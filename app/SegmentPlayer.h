#pragma once
// Plays the segment of one track of a disc session through the sound output, one at a time. The
// session makes the segment ready on its own thread (the start mode's start, the read, the
// levelling and fades); the player takes what is ready on its timer, only as much as the output
// has room for, so that the window's thread never waits for the drive or the output.

#include "app/SoundOutput.h"
#include "job/DiscSession.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QTimer;

class TSegmentPlayer : public QObject {
    Q_OBJECT
  public:
    // The most handed to the output in one turn of the event loop: 0.1 s of audio.
    static constexpr int64_t SliceBytes = 17640;
    // How often the output is fed: often enough to keep a sound server's buffer (typically 0.1 s
    // or more) from running dry; and how often the session is asked before the first audio.
    static constexpr int FeedInterval = 20;
    static constexpr int FirstInterval = 5;

    explicit TSegmentPlayer(QObject* parent = nullptr);
    ~TSegmentPlayer() override;

    // Stops what is playing, then plays track row's segment as choice has it (session.Listen).
    // False, with a sentence for the user in problem, when there is no sound output. The first
    // audio goes to the output as soon as the session has it.
    bool Play(TDiscSession& session, int row, const TTrackChoice& choice, std::string& problem);
    // Stops at once, the session's work for it too; no Finished.
    void Stop();
    bool Playing() const { return output_ != nullptr; }
    // The track playing or being made ready (from 0), -1 when none.
    int PlayingTrack() const { return Playing() ? row_ : -1; }
    // Whether the start mode's start of the track is still being worked out.
    bool FindingStart() const { return finding_; }
    // Where the segment starts in its track, once known.
    std::optional<int64_t> StartFrame() const { return startFrame_; }
    // Whether the segment playing has been read whole: the drive is no longer used for it.
    bool SegmentRead() const { return read_; }

  signals:
    // The segment has been played to its end, or it could not be made (problem says why, else
    // empty).
    void Finished(const QString& problem);
    // The start of the segment playing has been found.
    void Changed();

  private:
    // Hands the output what is ready and it has room for, up to one slice; ends the playing when
    // all is played.
    void Feed();

    QTimer* timer_;
    std::unique_ptr<TSoundOutput> output_;
    TDiscSession* session_ = nullptr;
    int row_ = -1;
    bool finding_ = false;
    bool read_ = false;
    std::optional<int64_t> startFrame_;
    int64_t played_ = 0; // bytes of the segment handed to the output
    std::vector<uint8_t> buffer_;
};
