// The encoder's WAVE layout reader on any bytes: the input is the whole file.
#include "encoder/WaveLayout.h"

#include <algorithm>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const TWaveReadAt read = [data, size](uint64_t offset, uint8_t* buffer, int32_t count) {
        if (offset >= size || count <= 0) {
            return 0;
        }
        const size_t n = std::min<size_t>(static_cast<size_t>(count), size - offset);
        std::memcpy(buffer, data + offset, n);
        return static_cast<int32_t>(n);
    };
    try {
        const TWaveLayout layout = ReadWaveLayout("input.wav", size, read, 44100, 2);
        // The samples it hands to the encoder lie inside the file.
        if (layout.dataOffset > size || layout.dataSize > size - layout.dataOffset) {
            __builtin_trap();
        }
    } catch (const ELameError&) {
    }
    return 0;
}
