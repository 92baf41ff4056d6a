#pragma once
// The audio library calls the program makes: start and stop, track streams, reading PCM.
// Handles and results are 32-bit; a handle of 0 is never a stream.

#include "cdaudio/drive/CdTypes.h"

#include <cstdint>

using BOOL = int32_t;
using HSTREAM = DWORD;

inline constexpr DWORD BASS_POS_BYTE = 0;

// Starts the audio layer; 0 when it cannot start. device -1, freq 44100, flags 32, win null.
BOOL BASS_Init(int32_t device, DWORD freq, DWORD flags, void* win, const void* clsid);
BOOL BASS_Start();
BOOL BASS_Stop();
BOOL BASS_Free();

// Sets a track stream's read position, a byte offset into the track's PCM.
BOOL BASS_ChannelSetPosition(DWORD handle, QWORD pos, DWORD mode);
// Reads up to length bytes of PCM (44100 Hz, 16-bit, stereo, little-endian) from the position;
// returns the count placed in the buffer, 0 at the track's end, 0xFFFFFFFF (-1) on an error or an
// unknown handle.
DWORD BASS_ChannelGetData(DWORD handle, void* buffer, DWORD length);
// Closes a stream; harmless for 0 or an unknown handle.
BOOL BASS_StreamFree(HSTREAM handle);
