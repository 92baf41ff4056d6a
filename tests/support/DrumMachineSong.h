#pragma once
// A song played by a drum machine from recorded samples, for the tests of the beat and bar
// analysis on sound our own synthesiser did not make: the acoustic kit of the hydrogen-data
// package (installed by `scripts/install-deps test`), decoded by ffmpeg when the song is made,
// laid on a known grid (kick on 1 and 3, snare on 2 and 4, closed hi-hat eighths, an open one
// closing every fourth bar, a crash on every section's first downbeat), with a bass line and
// chords of TestSong.h's synthesiser: A a verse (held chords, bass on 1 and 3), B a chorus (chords
// stabbed on the off-beats, bass on every beat). Velocities come from the kit's layers, by chance.

#include "tools/TestSong.h"

#include <cstdint>
#include <optional>
#include <string>

// The song of form (letters A and B, `bars` bars each) at bpm, its first downbeat `lead` seconds
// in (a crash and a held chord fill the lead, without a beat); nothing when the kit or ffmpeg is
// missing, with the reason in why.
std::optional<TestSong::TSong> DrumMachineSong(const std::string& form, double bpm, uint64_t seed,
                                               double lead, std::string& why, int bars = 8);
