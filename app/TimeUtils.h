#pragma once
// Playing times as texts: minutes and seconds ("00:59", "59:59"), with the hours in front from one
// hour on ("01:00:00", "100:00:00"). Each part has at least two digits.

#include <cstdint>
#include <string>

// The time text of Seconds (0 or more).
std::string SecondsToTimeStr(int32_t Seconds);
// The time text of a byte count of CD audio (176400 bytes a second), the part of a second left over
// dropped.
std::string BytesToTimeStr(uint32_t Bytes);
