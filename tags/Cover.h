#pragma once
// The front cover of a finished intro, embedded with TagLib into the file's own kind of tag: an
// ID3v2 APIC frame in an MP3, a METADATA_BLOCK_PICTURE comment in Ogg Vorbis, Opus and Ogg FLAC,
// a picture block in FLAC, the covr atom in MP4. The kind is told by the file's first bytes, so a
// temporary file without a name or an extension takes it too.

#include "tags/CoverImage.h"

#include <string>

// Replaces any picture the file's tag holds with cover as its front cover; the rest of the tag
// stays as it was (an MP3's tag stays ID3v2.4). Throws Exception when the file is of no kind
// above, the cover does not fit it (a FLAC file's picture block holds MaxCoverBytes), or it cannot
// be read; an EInOutError naming the file and the system's reason when a write fails (every write
// is checked: a full disk is never taken for a saved file).
void EmbedCover(const std::string& path, const TCoverImage& cover);
