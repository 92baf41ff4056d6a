// The chorus pick on any audio: the PCM it is fed goes on to aubio's beat tracker and phase
// vocoder, so nothing in it may crash them or the search after. The first byte chooses how the
// rest is read: as the track's PCM itself (any sample values, any piece sizes), or as a score of
// 50 ms notes (pitch and level from two bytes each), which reaches the search with few bytes.
#include "audio/ChorusStart.h"

#include <cmath>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3)
        return 0;
    // The segment: 1 to 32 s.
    const int64_t segment = (1 + data[1] % 32) * audio::SampleRate;
    audio::TChorusStart pick(segment);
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
    const auto start = pick.Finish();
    if (start && *start < 0)
        __builtin_trap();
    return 0;
}
