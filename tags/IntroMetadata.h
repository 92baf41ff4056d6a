#pragma once
// The intro's tag as the fields of the formats other than MP3, with the same title, album, artist
// and comment as the MP3's ID3v2 tag. Ogg and FLAC: Vorbis comments, with a chapter per segment
// as CHAPTER001=HH:MM:SS.mmm and CHAPTER001NAME=<title> (numbered from 001); ReplayGain as
// REPLAYGAIN_TRACK_GAIN and REPLAYGAIN_TRACK_PEAK, in Opus as R128_TRACK_GAIN instead, which Opus
// prescribes. MP4: FFmpeg's field names (title, album, artist, comment); its chapters are the
// container's own and come from the segments.

#include "tags/IntroInfo.h"

#include <string>
#include <utility>
#include <vector>

enum class TIntroTagStyle { VorbisComment, Opus, Mp4 };

std::vector<std::pair<std::string, std::string>> IntroFields(const TIntroInfo& info,
                                                             TIntroTagStyle style);
