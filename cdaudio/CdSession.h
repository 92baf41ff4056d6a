#pragma once
// Starting and stopping the CD layer the way both front ends use it, and the drive list.

#include <string>
#include <vector>

// Initialises the CD layer for 44100 Hz output and starts it; false when it cannot start.
bool StartCdAudio();
// Stops and frees the CD layer.
void StopCdAudio();
// The descriptions of all drives, in drive-number order.
std::vector<std::string> CdDriveDescriptions();
