#pragma once
// Starting and stopping the CD layer the way both front ends use it, and the drive list.

#include "cdaudio/drive/CdWait.h"

#include <string>
#include <vector>

// Initialises the CD layer for 44100 Hz output and starts it; false when it cannot start. wait is
// how the calling thread (the front end's) waits for a drive from now on (CdWait.h): the window
// turns its event loop, the command line checks its interrupt flag.
bool StartCdAudio(CdWaitHook wait);
// Stops and frees the CD layer, and takes the calling thread's wait behaviour away.
void StopCdAudio();
// The descriptions of all drives, in drive-number order.
std::vector<std::string> CdDriveDescriptions();
