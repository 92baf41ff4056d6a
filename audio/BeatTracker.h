#pragma once
// The beats of a track from its onset strength (TMusicFeatures::Onset), by dynamic programming:
// the tempo is the lag at which the onsets correlate best (weighed towards 120 bpm, and towards a
// lag whose double correlates too), then the beats are the path through the onsets that lands on
// strong onsets while keeping beat gaps close to that tempo (each gap pays for how far, on a log
// scale, it strays from it). So the beats follow a tempo that drifts, do not jump to the off-beat
// where a section has no accents on the beat, and land where the onsets are, not on a grid of the
// analysis' steps: each beat is placed between steps where the onset peaks.

#include <span>
#include <vector>

namespace audio {

struct TBeatTrack {
    std::vector<double> beats; // in onset steps from the track's start, in order
    double period = 0;         // the tempo's beat, in onset steps
    // How much stronger the onsets are on the beats than on average (1: no more than anywhere,
    // as in a drone or in noise).
    double strength = 0;
    // How sharp the onsets on the beats are: their strength over that of the steps 35 ms either
    // side (an attack rises within a step or two; a swell or a tremolo rises over many).
    double sharpness = 0;
};

// stepsPerSecond: the rate of the onset strengths.
TBeatTrack TrackBeats(std::span<const float> onset, double stepsPerSecond);

} // namespace audio
