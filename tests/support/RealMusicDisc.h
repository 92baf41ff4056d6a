#pragma once
// A disc of real recordings for the tests whose promise is about sound or about reading music:
// a CUE/BIN image whose tracks are the first seconds of the recordings of a Debian music package
// (singularity-music, installed by `scripts/install-deps test`), decoded by ffmpeg to 44.1 kHz
// 16-bit stereo. A detector or a reader tuned to our own synthesiser can fail on music nobody here
// wrote; these discs are where that shows.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The recordings, in a fixed order (sorted by path); empty when the package is not installed.
std::vector<std::filesystem::path> RealRecordings();

// The CUE sheet of a disc of `tracks` tracks (at most the number of recordings), each the first
// `seconds` seconds of one recording (a shorter recording gives a shorter track), starting
// `skipSeconds` into it. Made once per set of arguments into a cache folder under /tmp and
// reused; nothing when the recordings or ffmpeg are missing, with the reason in why.
std::optional<std::filesystem::path> RealMusicDisc(int tracks, int seconds, std::string& why,
                                                   int skipSeconds = 0);
