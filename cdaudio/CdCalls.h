#pragma once
// The CD layer's calls beyond the audio library's: how disc images are read and what reading a
// stream went through.

#include "cdaudio/Bass.h"
#include "cdaudio/drive/CdDrive.h"
#include "cdaudio/drive/CdTrackStream.h"
#include "cdaudio/drive/CdWait.h"

#include <string>

// Whether the disc images listed at the next BASS_Init are read through libcdio-paranoia, the way
// a drive is read (default false: straight from the image's data).
void CdReadImagesThroughParanoia(bool use);

// The drive's state and, unless it is ready, why no disc can be read from it. Asks the drive as
// BASS_CD_IsReady does, without blocking.
CdDriveStatus CdGetDriveStatus(DWORD drive);
// Waits until the drive's state (BASS_CD_IsReady, BASS_CD_GetTracks, CdGetDriveStatus...) is the
// one it has at the time of the call or later: a real drive is polled on its own thread, and its
// answers come from the last poll. Waits with the wait hook (CdScopedWaitHook); false when the hook
// gave up. Drives that are files or memory answer at once.
bool CdSettleDrive(DWORD drive);
// A short name of the state, through the translation hook: "ready", "tray open", "no disc",
// "not ready", "not audio", "no permission", "no device", "unusable" in English.
std::string CdStateName(CdState state);
// Opens the drive's tray; false when the drive has none (a disc image), it is being read, or the
// tray did not open.
bool CdEject(DWORD drive);

// The files the drive's disc is read from: a disc image's own files (the image, its BIN...); none
// for a real drive or no such drive. A job never writes over one of them.
std::vector<std::string> CdDriveFiles(DWORD drive);

// Why the drive's last BASS_CD_StreamCreate failed, one sentence through the translation hook;
// empty when it did not fail or the drive cannot tell (CdGetDriveStatus then says why).
std::string CdStreamFailure(DWORD drive);

// What the reads of an open stream went through so far; false for an unknown handle.
bool CdGetReadReport(HSTREAM handle, CdReadReport& report);
// The stream's reads from its position on go no further than byte end of its track: a drive read
// through paranoia reads nothing past it ahead of time. Reading past it still works, at the cost
// of starting the reading anew. False for an unknown handle.
bool CdLimitStreamReads(HSTREAM handle, QWORD end);
