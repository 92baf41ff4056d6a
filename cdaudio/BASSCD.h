#pragma once
// The CD calls the program makes: drives, disc state, tracks and decode-only track streams.
// Drives are numbered from 0 in the order of their descriptions; any other number (such as
// 0xFFFFFFFF for "no drive selected") is an unknown drive: not ready, tray closed, failures.

#include "cdaudio/Bass.h"
#include "cdaudio/drive/CdDrive.h"

inline constexpr DWORD BASS_STREAM_DECODE = 0x200000;

// Description of drive n, or null past the last drive. Valid until BASS_Free.
const char* BASS_CD_GetDriveDescription(DWORD drive);
// Non-zero when a disc is ready in the drive.
BOOL BASS_CD_IsReady(DWORD drive);
// Non-zero when the drive's tray is open.
BOOL BASS_CD_DoorIsOpen(DWORD drive);
// Number of tracks of the disc (audio and data), 0xFFFFFFFF (-1) on failure.
DWORD BASS_CD_GetTracks(DWORD drive);
// Length in bytes of track's PCM (176400 bytes a second), 0xFFFFFFFF (-1) for a data track or on
// failure. Tracks count from 0.
DWORD BASS_CD_GetTrackLength(DWORD drive, DWORD track);
// Opens a decode-only stream of a track's PCM at its start; 0 on failure (no disc, a data track,
// no such track).
HSTREAM BASS_CD_StreamCreate(DWORD drive, DWORD track, DWORD flags);

// Identification of the disc in the drive. BASS_CDID_TEXT: its CD-TEXT as a block of
// "KEY<n>=value" strings, each ended by a zero byte and the block by one more (keys TITLE and
// PERFORMER; n is 0 for the disc, track + 1 for a track; only fields with a value; UTF-8; see
// cdaudio/drive/CdText.h). Null without a ready disc, when the disc carries no CD-TEXT, or for an
// unknown id. Valid until the next BASS_CD_GetID of the drive or BASS_Free.
inline constexpr DWORD BASS_CDID_TEXT = 3;
const char* BASS_CD_GetID(DWORD drive, DWORD id);

// Fills *layout with where the disc's tracks lie (what identifies the disc); FALSE without a
// readable disc, or for a drive that has no table of contents to give.
BOOL BASS_CD_GetDiscLayout(DWORD drive, CdDiscLayout* layout);
