#pragma once
// One disc in one drive as the track dialog works with it: what the disc is (its layout, its
// tracks' lengths, its titles as they arrive from the lookup, the plan stored for it), and the work
// done on it (a segment to listen to, the starts of the auto pick, the analysis of the tracks'
// music). The work runs on a thread of the session's own, one piece at a time, and the dialog
// takes its answers on its timer: nothing the dialog asks waits for the drive, whatever the drive
// does. A piece of work is cancelled by the next one, by Stop, or by the session's end, within one
// slice of a wait for the drive.
//
// The analysis runs when nothing else is asked: a segment to listen to or an auto pick asked
// meanwhile goes first, within one slice of a wait for the drive, and the track being analysed
// then goes on from the frame where it stopped (the analyser keeps its state), so that ▶ never
// waits behind a whole track and no track is read twice for its analysis. The reading is shared:
// a track read whole for the start of a segment or for the auto pick keeps the analysis that
// reading gave, and a track analysed for the segment's length is not read again for either.
//
// A segment to listen to is the one the intro will hold for that track: its own start, else the
// start mode's (worked out for that one track), its own length, else the common one, with the
// intro's levelling and fades. It is handed over as it is read where it can be (no levelling);
// with levelling, once read whole.

#include "audio/TrackAnalysis.h"
#include "cdaudio/Bass.h"
#include "cdaudio/drive/CdDrive.h"
#include "cdaudio/drive/CdText.h"
#include "job/DiscPlan.h"
#include "job/IntroJob.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class TTitleLookup;

class TDiscSession {
  public:
    // A track of the disc: data tracks have no audio and no length.
    struct TTrack {
        bool audio = false;
        int64_t lengthBytes = 0;
    };

    // The segment of one track being made ready to be heard.
    struct TPreview {
        enum class TPhase {
            None,         // nothing asked, or stopped
            FindingStart, // the start mode's start is being worked out
            Reading,      // the segment is being read; Available() of it can be played
            Ready,        // read whole
            Failed,       // problem says why
        };
        TPhase phase = TPhase::None;
        int row = -1;           // the track, from 0
        int64_t startFrame = 0; // where the segment starts in its track, once known
        int64_t bytes = 0;      // the segment's length, once its start is known
        int64_t available = 0;  // bytes from the segment's start that may be played now
        std::string problem;
    };

    // The auto pick of the starts of several tracks.
    struct TAutoPick {
        bool running = false;
        bool finished = false; // ran to its end: found holds a start per track asked
        int row = -1;          // the track being read
        int done = 0;          // tracks done
        int total = 0;         // tracks asked
        double fraction = 0;   // of all the audio to read, 0..1
        std::vector<std::pair<int, int64_t>> found; // track (from 0), start frame
        std::string problem; // why it stopped before its end (a read, the disc changed)
    };

    // The disc now in request.drive, with the request's common offset, length, start mode and
    // effects for the segments without their own; with request.lookUpTitles, titles the CD-TEXT
    // lacks are looked up (never waited for). Asks the drive only what it answers at once.
    explicit TDiscSession(const TIntroRequest& request);
    ~TDiscSession();
    TDiscSession(const TDiscSession&) = delete;
    TDiscSession& operator=(const TDiscSession&) = delete;

    // Whether the drive gave a table of contents that lists every track; without one, there are no
    // tracks and no plan.
    bool HasDisc() const { return layout_.has_value(); }
    const std::optional<CdDiscLayout>& Layout() const { return layout_; }
    const std::vector<TTrack>& Tracks() const { return tracks_; }
    // The track's title from the disc or the lookup; empty when neither has one.
    std::string TrackTitle(int row) const;
    // True once, when looked-up titles have come since the last call.
    bool TakeNewTitles();
    // The plan stored for this disc, when it fits its tracks.
    std::optional<TDiscPlan> StoredPlan() const;
    void SavePlan(const TDiscPlan& plan) const;
    // Whether the drive still holds this disc, by its table of contents (asks nothing that waits).
    bool SameDisc() const;
    // The common segment length, in bytes.
    int64_t CommonLengthBytes() const;

    // Starts making the segment of track row ready, as choice has it (stopping any work under way).
    void Listen(int row, const TTrackChoice& choice);
    TPreview Preview() const;
    // Copies up to count bytes of the segment from offset into out, within what is available;
    // the bytes copied.
    int64_t TakePreview(int64_t offset, uint8_t* out, int64_t count) const;

    // Starts the auto pick for rows with their segment lengths in bytes (stopping any work).
    void PickStarts(const std::vector<std::pair<int, int64_t>>& rows);
    TAutoPick AutoPick() const;

    // The analysis of one track's music (audio/TrackAnalysis.h) for the track dialog.
    struct TAnalysis {
        enum class TPhase {
            None,    // not asked, or stopped before it began
            Waiting, // asked; other work or other tracks go first
            Reading, // being read: fraction of the track so far
            Done,    // result holds it
            Failed,  // problem says why
        };
        TPhase phase = TPhase::None;
        double fraction = 0; // of the track read, 0..1
        std::shared_ptr<const audio::TTrackAnalysis> result;
        // Done: the segment length (bytes) the parts were chosen for, and where the start modes
        // auto and chorus (the request's) start the segment and how long they cut it on the bar
        // (frames; none for the other modes, or without bars).
        int64_t segmentBytes = 0;
        std::optional<int64_t> modeStart;
        std::optional<int64_t> modeFrames;
        std::string problem;
    };

    // Asks for the analysis of rows (track from 0, segment length in bytes the candidates are
    // chosen for), in that order, after the rows asked before; a row asked, done or failed already
    // is left as it is. Runs while no other work is asked.
    void Analyse(const std::vector<std::pair<int, int64_t>>& rows);
    TAnalysis Analysis(int row) const;
    // Stops the analysis: the rows not done go back to None (asked again, a track part-read goes on
    // where it stopped). The results stay.
    void StopAnalysis();

    // Stops the work under way, but for the analysis; its answers so far stay as they are (phase
    // None for a segment).
    void Stop();

  private:
    using TCancel = std::shared_ptr<std::atomic<bool>>;
    using TWork = std::function<void(const TCancel&)>;

    // Cancels the work under way, runs reset under the lock, and posts work.
    void Post(TWork work, const std::function<void()>& reset);
    void Run();
    void MakePreview(int row, TTrackChoice choice, const TCancel& cancel);
    void MakeAutoPick(std::vector<std::pair<int, int64_t>> rows, const TCancel& cancel);
    // Reads on with the analysis of the first row asked; returns when it is done or failed, or
    // when cancelled (keeping the analyser and where it was for the next turn).
    void AnalyseNext(const TCancel& cancel);
    // The analysis of row done for a segment of segmentBytes, if there is one.
    std::shared_ptr<const audio::TTrackAnalysis> AnalysisFor(int row, int64_t segmentBytes) const;
    // A finished analysis with what the request's start mode takes of it.
    TAnalysis DoneAnalysis(int64_t segmentBytes,
                           std::shared_ptr<const audio::TTrackAnalysis> result) const;
    // Keeps the analysis another piece of work made while it read row whole: the row is not read
    // again for it.
    void KeepAnalysis(int row, int64_t segmentBytes,
                      std::shared_ptr<const audio::TTrackAnalysis> analysis);

    TIntroRequest request_;
    std::optional<CdDiscLayout> layout_;
    std::vector<TTrack> tracks_;
    CdDiscText text_;
    std::unique_ptr<TTitleLookup> lookup_;

    // Shared with the session's thread.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<TWork> next_;
    TCancel current_;
    bool ending_ = false;
    TPreview preview_;
    std::vector<uint8_t> pcm_; // the segment; bytes below preview_.available are final
    TAutoPick auto_;
    std::vector<TAnalysis> analyses_;             // a row per track
    std::deque<std::pair<int, int64_t>> analyse_; // rows asked, not yet done
    bool analysing_ = false;                      // the work under way is the analysis
    // The track part-read by the analysis: only the session's thread touches it.
    struct TPartAnalysis {
        int row = -1;
        int64_t segmentBytes = 0;
        int64_t read = 0; // bytes
        std::unique_ptr<audio::TTrackAnalyser> analyser;
    };
    TPartAnalysis part_;
    std::thread thread_;
};
