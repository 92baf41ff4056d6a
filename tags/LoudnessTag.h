#pragma once
// The loudness fields of a finished FLAC, Ogg Vorbis or Opus intro, written with TagLib into its
// Vorbis comments once the file is complete, because they are measured on what the file decodes
// to: REPLAYGAIN_TRACK_GAIN and REPLAYGAIN_TRACK_PEAK, in Opus R128_TRACK_GAIN instead. The kind
// of file is told by its content, so a temporary file without a name takes them too; the other
// fields stay as they were.

#include "tags/IntroInfo.h"

#include <string>

// Throws Exception when the file is of none of these kinds or cannot be read or written.
void WriteIntroLoudness(const std::string& path, const TIntroLoudness& loudness);
