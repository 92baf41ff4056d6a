#pragma once
// How tests set up the CD layer before BASS_Init: in-memory drives in place of the real ones, a
// failing start, which device nodes are the real drives.

#include "cdaudio/drive/CdTestDrives.h"

#include <memory>
#include <string>
#include <vector>

// Installs the test drives (replacing any installed before); an empty list removes them, so the
// real drives come back at the next BASS_Init.
void CdInstallTestDrives(std::vector<std::shared_ptr<CdTestDrive>> drives);
// Makes the next BASS_Init calls fail (true) or work again (false).
void CdSetInitFailure(bool fail);
// Whether the real drives are enumerated at BASS_Init (default true). Tests that must not depend
// on the machine's hardware turn them off.
void CdUseRealDrives(bool use);
// The real drives are these device nodes (or any files) instead of the machine's drives, from the
// next BASS_Init on; an empty list gives the machine's drives back.
void CdUseDevicePaths(std::vector<std::string> devices);
