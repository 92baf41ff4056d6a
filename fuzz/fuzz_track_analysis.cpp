// The analysis of a track's music on any audio: the PCM it is fed goes on to aubio's FFT, the beat
// tracker, the chorus search and the sections, so nothing in it may crash them; and the cuts and
// joins made on what it found stay within the track. The first byte chooses how the rest is read:
// as the track's PCM itself (any sample values, any piece sizes), or as a score of 50 ms notes
// (pitch and level from two bytes each), which reaches the searches with few bytes.
#include "audio/TrackAnalysis.h"

#include <cmath>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3)
        return 0;
    // The segment: 1 to 32 s.
    const int64_t segment = (1 + data[1] % 32) * audio::SampleRate;
    audio::TTrackAnalyser pick(segment);
    std::vector<int16_t> pcm;
    if (data[0] % 2 == 0) {
        pcm.resize((size - 2) / 2);
        std::memcpy(pcm.data(), data + 2, pcm.size() * 2);
        // Three times over, in pieces of the first byte's size (odd ones too).
        const size_t piece = 1 + data[0];
        for (int round = 0; round < 3; ++round)
            for (size_t at = 0; at < pcm.size(); at += piece)
                pick.Add(std::span(pcm).subspan(at, std::min(piece, pcm.size() - at)));
    } else {
        constexpr int NoteFrames = audio::SampleRate / 20;
        double phase = 0;
        for (size_t i = 2; i + 1 < size; i += 2) {
            const double hz = 55 * std::pow(2.0, data[i] / 24.0);
            const double level = data[i + 1] * 100.0;
            pcm.clear();
            for (int f = 0; f < NoteFrames; ++f) {
                phase += 2 * 3.14159265358979323846 * hz / audio::SampleRate;
                const auto v = static_cast<int16_t>(level * std::sin(phase));
                pcm.push_back(v);
                pcm.push_back(v);
            }
            pick.Add(pcm);
        }
    }
    const audio::TTrackAnalysis track = pick.Finish();
    for (const audio::TCandidate& c : track.candidates) {
        const audio::TCut cut = audio::BarCut(track, c.start, segment);
        const audio::TCut exact = audio::ExactBarCut(track, c.start, segment);
        if (cut.start < 0 || cut.frames < 0 || cut.start + cut.frames > track.frames ||
            exact.start < 0 || exact.frames < 0 || exact.start + exact.frames > track.frames)
            __builtin_trap();
        const int64_t overlap = audio::BeatOverlap(&track, cut.start + cut.frames, &track,
                                                   exact.start, segment / 4, segment / 2);
        if (overlap < 0 || overlap > segment / 2)
            __builtin_trap();
    }
    return 0;
}
