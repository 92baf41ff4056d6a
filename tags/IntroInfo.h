#pragma once
// What the finished intro is made of, for its tag, chapters and cue sheet: the disc's title and
// performer, and each segment's track, title, performer and exact place in the decoded intro (in
// sample frames of the 44.1 kHz capture, which a gapless decoder gives back one for one). The
// places follow each other without a gap; where segments overlap, the middle of the overlap
// divides them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

inline constexpr uint32_t IntroFramesPerSecond = 44100;
// A CD frame (1/75 s, the unit of a cue sheet's INDEX) in sample frames.
inline constexpr uint32_t IntroFramesPerCdFrame = 588;

struct TIntroSegment {
    int trackNumber = 0;   // the track's number on the disc, from 1
    std::string title;     // the track's title, or "Track N" when the disc has none
    std::string performer; // the track's performer when it differs from the disc's, else empty
    uint64_t startFrame = 0;
    uint64_t frames = 0;

    uint64_t EndFrame() const { return startFrame + frames; }
};

// The intro's loudness as players use it to play files at one level, measured by the BS.1770
// meter on the finished file as it decodes: written as ReplayGain 2.0 track gain and peak (against
// -18 LUFS) and, in Opus, as R128_TRACK_GAIN (against -23 LUFS). The audio itself is never
// changed by it.
struct TIntroLoudness {
    double integrated = 0; // LUFS
    double peak = 0;       // the largest decoded sample's magnitude, full scale 1.0

    // "-3.21 dB": the gain that brings the intro to -18 LUFS.
    std::string ReplayGainTrackGain() const;
    // "0.891251": the peak, as ReplayGain writes it.
    std::string ReplayGainTrackPeak() const;
    // The gain to -23 LUFS in 1/256 dB (Q7.8), within what a 16-bit field holds.
    int R128TrackGain() const;
};

class TIntroInfo {
  public:
    std::string album;     // the disc's title, empty when unknown
    std::string performer; // the disc's performer, empty when unknown
    // None when the intro was not measured (no tags) or is silent, which has no gain.
    std::optional<TIntroLoudness> loudness;

    // Appends the segment of a track that gave frames sample frames, right after the previous
    // one. A track that gave nothing (a data track, a track shorter than the offset) has no
    // segment. An empty title becomes "Track N"; a performer equal to the disc's is dropped.
    // overlapFrames: frames of its start that sound together with the previous segment's end (a
    // crossfade); the segment's place then begins in the middle of that overlap, where the
    // previous one's place ends.
    void AddSegment(int trackNumber, uint64_t frames, const std::string& title,
                    const std::string& trackPerformer, uint64_t overlapFrames = 0);
    const std::vector<TIntroSegment>& Segments() const { return segments_; }

    // "<album> (intro)", or "Intro" when the disc's title is unknown.
    std::string Title() const;
    // One line per segment: "NN. title[ / performer] (m:ss.mmm-m:ss.mmm)".
    std::string Comment() const;
    // The segment's title with its performer when it has one of its own: "title / performer".
    static std::string SegmentName(const TIntroSegment& segment);
    // Milliseconds of a place in sample frames, rounded to the nearest.
    static uint32_t Milliseconds(uint64_t frame);

  private:
    std::vector<TIntroSegment> segments_;
};
