#pragma once
// The CD layer's calls beyond the audio library's: how disc images are read and what reading a
// stream went through.

#include "cdaudio/Bass.h"
#include "cdaudio/CdTrackStream.h"

// Whether the disc images listed at the next BASS_Init are read through libcdio-paranoia, the way
// a drive is read (default false: straight from the image's data).
void CdReadImagesThroughParanoia(bool use);

// What the reads of an open stream went through so far; false for an unknown handle.
bool CdGetReadReport(HSTREAM handle, CdReadReport& report);
