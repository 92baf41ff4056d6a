#pragma once
// The finished intro as a file on the disk: its kind, told by its first bytes (so a temporary
// file without a name or an extension is known too), and whether it is whole, checked by walking
// its structure before it takes the intro's name. Only what is cheap to check is: the reading
// touches the headers of frames, pages and boxes, never the audio itself.

#include <string>

enum class TFileKind { Unknown, Mpeg, Flac, OggVorbis, OggOpus, OggFlac, Mp4 };

// The kind by the file's first bytes; Unknown when it cannot be read.
TFileKind FileKindOf(const std::string& path);

// Throws EInOutError naming path and what is wrong when the file is not whole: an MP3 whose tag
// and frames do not end exactly at the file's end; a FLAC whose metadata blocks run past its end,
// are not followed by an audio frame, or whose last frame is not whole (found among the last bytes
// by its header's and its own checksum); an Ogg file whose pages do not run exactly to its end,
// fail their checksums or lack the end-of-stream mark at the end; an MP4 whose top-level boxes do
// not fill it exactly or that lacks its movie or media data box; a file of none of these kinds.
void CheckFinishedFile(const std::string& path);
