#pragma once
// The ID3v2.4 tag of a finished intro, written with TagLib in front of its MP3 frames: album and
// artist from the disc, the intro's title, a comment listing the segments, and a table of
// contents (CTOC) with one chapter (CHAP) per segment at its exact place in milliseconds, titled
// after its track, and with the intro's loudness the ReplayGain track gain and peak (TXXX
// REPLAYGAIN_TRACK_GAIN, REPLAYGAIN_TRACK_PEAK). Texts are UTF-8. Any tag already in the file is
// replaced.

#include "tags/IntroInfo.h"

#include <string>

// Throws Exception when the file cannot be read or written; every write is checked, and a failed
// one is an EInOutError naming the file and the system's reason.
void WriteIntroTag(const std::string& mp3Path, const TIntroInfo& info);

// The loudness of an MP4 intro as other taggers write it there, in iTunes freeform items:
// ----:com.apple.iTunes:replaygain_track_gain and ..._peak, with the texts of the MP3's frames.
// The rest of the file's tag stays as it was. Errors as WriteIntroTag's.
void WriteMp4ReplayGain(const std::string& m4aPath, const TIntroLoudness& loudness);
