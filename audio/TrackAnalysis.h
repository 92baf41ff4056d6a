#pragma once
// What one pass over a whole track tells of its music, for cutting it as a musician would: its
// beats and bars, its sections (which of them repeat which), the parts worth taking (the chorus,
// the climax, the most representative stretch), and the stretches a cut must not fall in
// (applause, a fade to silence, a silence longer than a second).
//
// The track is fed once, from its first frame on, and measured at an eighth of its rate (beats
// and chroma need no more; see MusicFeatures.h); only a few numbers per 11.6 ms, per 93 ms and per
// 0.4 s are kept, about 100 bytes per second of the track. The result depends only on the samples.
//
// Beats and bars: the beat tracker (BeatTracker.h) on the onsets; the bar's first beat is the
// phase of four where the chords change most, when it clearly leads (and where the chords say
// that the tracker took half or twice the tempo, the grid is made twice or half as dense). A track
// without a clear beat (a drone, speech, noise) has no beats and no bars, and is cut as it would
// be without the analysis.

#include "audio/AudioFormat.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace audio {

// A stretch of a track, in frames from its start: [start, end).
struct TFrameSpan {
    int64_t start = 0;
    int64_t end = 0;
    bool Contains(int64_t frame) const { return frame > start && frame < end; }
};

// A section of a track: whole bars; sections with the same label sound alike (a verse and its
// repetitions). Labels count from 0 in the order they first appear.
struct TSection {
    TFrameSpan span;
    int label = 0;
};

// A part of the track worth taking, by what it is.
enum class TCandidateKind { Chorus, Climax, Representative };
struct TCandidate {
    TCandidateKind kind = TCandidateKind::Representative;
    int64_t start = 0; // frames, on a bar's first beat where the track has bars
};

// Why a stretch is one a cut must not fall in.
enum class TAvoidKind { Silence, Fade, Applause };
struct TAvoid {
    TFrameSpan span;
    TAvoidKind kind = TAvoidKind::Silence;
};

struct TTrackAnalysis {
    int64_t frames = 0;                 // of the track
    std::vector<int64_t> beats;         // frames, on one grid; empty: no beat was found
    std::vector<int64_t> downbeats;     // the bars' first beats, a subset of beats; empty: no bars
    double beatFrames = 0;              // the typical beat, 0 without beats
    bool steady = false;                // whether the beats keep one tempo (within 2%)
    std::vector<TSection> sections;     // in order, covering the bars; empty without bars
    std::vector<TCandidate> candidates; // at most one of each kind, the chorus only when found
    std::vector<TAvoid> avoid;          // in order

    std::optional<int64_t> Candidate(TCandidateKind kind) const;
    // Whether a cut at frame falls inside a stretch to avoid.
    bool Avoided(int64_t frame) const;
    // The downbeat nearest frame (none without bars), and the bar ends (downbeats and the bar
    // after the last) nearest a frame.
    std::optional<int64_t> NearestDownbeat(int64_t frame) const;
};

class TTrackAnalyser {
  public:
    // segmentFrames: the length of the segment to be taken, which the chorus and the
    // representative stretch are chosen for.
    explicit TTrackAnalyser(int64_t segmentFrames);
    ~TTrackAnalyser();
    TTrackAnalyser(const TTrackAnalyser&) = delete;
    TTrackAnalyser& operator=(const TTrackAnalyser&) = delete;

    // Feeds the next frames of the track, from its first frame on.
    void Add(std::span<const int16_t> interleaved);
    TTrackAnalysis Finish();

  private:
    struct TState;
    std::unique_ptr<TState> state_;
};

// A segment of a track: where it starts and how many frames it takes.
struct TCut {
    int64_t start = 0;
    int64_t frames = 0;
};

// The cut of about `frames` frames from about `start` as a musician would make it: from the
// downbeat nearest start to the end of the bar nearest start + frames (so the length moves by
// less than a bar, and is at least one bar), both edges moved off stretches to avoid to the
// nearest bar that is not in one, within the track. Without bars, the cut as asked (clamped to
// the track).
TCut BarCut(const TTrackAnalysis& track, int64_t start, int64_t frames);

// The cut of exactly `frames` frames from about `start` that ends at a bar's end where the track
// allows: the segment starts on the downbeat nearest start when a whole number of bars fits,
// else a part of a bar before it (a pickup), so that its end falls on a bar's end. Without bars,
// or without room, from the downbeat (or start) as asked.
TCut ExactBarCut(const TTrackAnalysis& track, int64_t start, int64_t frames);

// The overlap of the join between an outgoing segment (of track `out`, ending at outEnd in it)
// and an incoming one (of track `in`, starting at inStart), close to askedFrames: the incoming
// segment's first downbeat lands on a beat of the outgoing one, the overlap runs to the outgoing
// segment's end, and where the two tempos differ (or either is unsteady) the part of the overlap
// after the downbeat is at most two beats, so that the beats do not flam. At most maxFrames.
// Without beats on either side: askedFrames.
int64_t BeatOverlap(const TTrackAnalysis* out, int64_t outEnd, const TTrackAnalysis* in,
                    int64_t inStart, int64_t askedFrames, int64_t maxFrames);

} // namespace audio
