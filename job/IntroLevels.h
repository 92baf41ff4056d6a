#pragma once
// What a finished intro sounds like as a player decodes it, whatever its format: the loudness its
// ReplayGain fields give (of every format, the MP4's included) and the true peak it keeps to. A
// lossy codec takes some highs away and adds some overshoot, so these are measured on the
// decoded file, not on the PCM that went in.

#include "tags/IntroInfo.h"

#include <optional>
#include <string>

struct TIntroLevels {
    // The integrated loudness and the largest decoded sample; none for a silent intro.
    std::optional<TIntroLoudness> loudness;
    double truePeakDbtp = 0; // minus infinity for digital silence
};

// Decodes the intro at path (MP3, Opus, AAC, FLAC or Vorbis, told by its content) and measures it
// with the program's BS.1770 meter and, with truePeak, its four-times oversampled peak meter
// (else truePeakDbtp is left at 0). Throws EAvError when the file cannot be decoded.
TIntroLevels MeasureIntroFile(const std::string& path, bool truePeak = true);

// Lowers every sample of the intro's WAV file by db decibels, in place (rounded to the nearest,
// never wrapped). Throws EInOutError naming path when it cannot be read or written.
void LowerIntroWave(const std::string& path, double db);
