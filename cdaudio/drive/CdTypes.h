#pragma once
// The integer types the drives and the CD calls share: 32-bit counts and lengths, 64-bit byte
// offsets and lengths.

#include <cstdint>

using DWORD = uint32_t;
using QWORD = uint64_t;
