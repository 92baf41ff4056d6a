// The Nero image reader on any bytes: the input is the whole image file.
#include "cdaudio/drive/NrgImage.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const size_t tail = std::min<size_t>(size, NrgTailLimit);
    std::string reason;
    const auto layout = ReadNrgLayout(size, {data + size - tail, tail}, reason);
    if (layout) {
        // What the reader accepts lies inside the file, before the chunk chain.
        for (const NrgTrack& track : layout->tracks) {
            if (track.offset > size || track.sectors > size) {
                __builtin_trap();
            }
        }
    } else if (reason.empty()) {
        __builtin_trap();
    }
    return 0;
}
