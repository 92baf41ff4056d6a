#pragma once
// The part of a track that stands for it best, found in one pass over the whole track without
// holding it: only a few numbers per 0.4 s block are kept (about 70 bytes, 10 kB per minute).
//
// For every block: its loudness (BS.1770) and the shape of its spectrum (see
// TSpectrum). At the end, with T the integrated loudness of the whole track, every start on a
// block boundary that leaves room for the whole segment is a candidate, and the pick is made so:
//  1. Loud enough: the segment's loudness is at least T - 1 LU (as loud as the track, give or
//     take the tolerance of the measure), and none of its first and last 2 s is more than 10 LU
//     below T: it does not begin in a lead-in or a pause, and it does not end in a fade.
//  2. Typical: of those, the segment whose blocks are on average most like the track's mean
//     spectrum shape (cosine similarity; blocks more than 20 LU below T are left out of the mean
//     and count as unlike), so a verse or chorus wins over a bridge or a solo that sounds unlike
//     the rest. Segments within 0.02 of the best mean likeness tie, and ties go to the earliest
//     start (the music's first statement of its main part).
// When no candidate passes 1, the edge condition is dropped; when none passes then, the loudest
// segment is taken. A track no longer than the segment starts at 0 and is taken whole. The pick
// depends only on the samples, so it is the same on every run.

#include "audio/AudioFormat.h"
#include "audio/Loudness.h"
#include "audio/Spectrum.h"

#include <optional>
#include <span>
#include <vector>

namespace audio {

class TAutoStart {
  public:
    explicit TAutoStart(int64_t segmentFrames);
    // Feeds the next frames of the track, from its first frame on.
    void Add(std::span<const int16_t> interleaved);
    // The chosen start, in frames from the track's beginning.
    int64_t Finish();
    // The chosen start among these (frames, in order; each judged by the blocks from the block
    // boundary nearest it); those that leave no room for the segment take no part, and without any
    // left, every block boundary does.
    int64_t Finish(std::span<const int64_t> starts);
    // The blocks as measured elsewhere (TMusicFeatures), in place of Add: the loudness and shape
    // of every block, the track's frames and its loudness.
    void SetBlocks(std::vector<float> lufs, std::vector<TSpectrum::TShape> shapes, int64_t frames,
                   double trackLufs);

    static constexpr int64_t BlockFrames = SampleRate * 2 / 5;
    static constexpr int Decimation = 4;

  private:
    void EndBlock();

    int64_t segmentFrames_;
    int64_t frames_ = 0;
    int64_t inBlock_ = 0;
    TLoudnessMeter meter_;
    TSpectrum spectrum_{static_cast<double>(SampleRate) / Decimation};
    std::vector<float> mono_; // the block so far, downmixed and decimated
    float decimSum_ = 0;
    int decimCount_ = 0;
    std::vector<float> blockLufs_;
    std::vector<TSpectrum::TShape> shapes_;
    std::optional<double> trackLufs_; // given with the blocks
};

} // namespace audio
